#include "play/question_screen.h"

#include "frame/game.h"

namespace kb {

QuestionScreen::QuestionScreen(Game& g, QuestionParams p)
    : Node(Kind::Group), game(g), params(std::move(p)) {}

void QuestionScreen::inputLetter(const std::string&, const NodePtr&, std::optional<int>) {}
void QuestionScreen::checkIfDone() {}
void QuestionScreen::showWinGroup() {}
void QuestionScreen::animateOut() {}
bool QuestionScreen::typeLetter(const std::string&) {
    return false;
}
bool QuestionScreen::takeBackLastLetter() {
    return false;
}
bool QuestionScreen::pressNextWord() {
    return false;
}
void QuestionScreen::rightAnswer() {}
void QuestionScreen::wrongAnswer() {}
void QuestionScreen::showFeedbackWord(const std::string&) {}
void QuestionScreen::colorWave(bool) {}

std::shared_ptr<QuestionScreen> newQuestionGroup(Game& game, const QuestionParams& params) {
    auto screen = std::make_shared<QuestionScreen>(game, params);
    screen->name = "questionscreen";
    return screen;
}

QuestionScreen* currentQuestionScreen(Game&) {
    return nullptr;
}

}  // namespace kb
