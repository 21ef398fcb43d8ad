// Built by the layer test: an engine file that declares a function of a higher layer by hand
// and calls it compiles, but must not link with the engine's layers alone.
struct Game;
void updateRankBar(Game&);

void layerProbeHiddenDeclaration(Game& game) {
    updateRankBar(game);
}
