/*
 * Shows the current language as a flag button, opens a chooser with a flag for each listed
 * language and carries out the switch. createLanguageButton fixes the sizes and builds the button;
 * a touch on its flag opens the chooser, whose cells are placed by languageGridPositions, and a
 * touch on a cell leads to choose(). That closes the chooser, sets the language, then runs the
 * registered change functions and the button's own callback. The chooser hangs on the stage root,
 * not on the button, so it can also be closed without knowing the button.
 */
#include "menus/language_choice.h"

#include <cmath>

#include "content/lang.h"
#include "core/game.h"
#include "toolkit/analytics.h"
#include "toolkit/effects.h"
#include "toolkit/plates.h"
#include "toolkit/sound.h"

namespace kb {

// Empties the registry, so it has to run before the menus register their functions.
void loadLanguageChoice(Game& game) {
    game.languageChangeFunctions.clear();
}

LanguageChangeFunctions& languageChangeFunctions(Game& game) {
    return game.languageChangeFunctions;
}

// Returns each flag's offset from the first one, row by row, with a short last row centred. Seven
// flags of 50 x 30, four per row: the steps are 56 and 36, a full row is 218 wide and the last one
// 162, so the last row starts at x = 28, y = 36. A count of zero or less gives an empty list.
std::vector<Point> languageGridPositions(int count, int perRow, double flagW, double flagH) {
    std::vector<Point> out;
    if (count <= 0) return out;
    // Keeps the divisions below from dividing by zero.
    perRow = std::max(1, perRow);
    const double stepX = flagW + 6, stepY = flagH + 6;
    const int cols = std::min(count, perRow);
    const int lastRow = (count - 1) / perRow;
    const int inLast = count - lastRow * perRow;
    // Width of a row of n flags, from the left edge of the first to the right edge of the last.
    auto rowWidth = [&](int n) { return (n - 1) * stepX + flagW; };
    // Rounded down to whole units. A single row is as wide as the grid itself and gets no shift.
    const double shift = inLast < cols ? std::floor((rowWidth(cols) - rowWidth(inLast)) / 2) : 0;
    for (int i = 0; i < count; ++i) {
        const int c = i % perRow, r = i / perRow;
        out.push_back(Point{c * stepX + (r == lastRow ? shift : 0), r * stepY});
    }
    return out;
}

LanguageButton::LanguageButton(Game& game, LanguageButtonOptions opt)
    : Node(Kind::Group), game_(game), opt_(std::move(opt)) {
    name = "languagebutton";
}

// With one language or none there is nothing to choose, so the button hides and makes no flag.
void LanguageButton::build() {
    if (game_.lang->getList().size() <= 1) {
        isVisible = false;
        return;
    }
    showCurrentFlag();
}

// Replaces the flag with that of the language now in force; used for the first build and again
// after a switch.
void LanguageButton::showCurrentFlag() {
    if (auto old = flag_.lock()) old->removeSelf();
    // The flag is anchored at its top right corner, so the default x of the screen's width puts it
    // flush with the right edge.
    const double x = opt_.xPos.value_or(game_.device.sw);
    const double y = opt_.yPos.value_or(0);
    NodePtr flag = newImageRect(game_.res(), this, "q_language/" + game_.language + ".png",
                                opt_.xWidth, opt_.yHeight);
    if (!flag) {
        game_.print("language button: no flag for " + game_.language);
        flag = newRect(this, 0, 0, opt_.xWidth, opt_.yHeight);
        flag->tint = Color::rgb(200, 200, 200);
    }
    flag->anchorX = 1, flag->anchorY = 0;
    flag->x = x, flag->y = y - 2;
    flag->name = "languagebutton.flag";
    flag_ = flag;
    // Taken after placement; the listener computes both positions from it, so repeated presses
    // can't make the flag drift.
    const double restY = flag->y;
    NodeRef self = weak_from_this();
    NodeRef fref = flag;
    flag->isFocusable = true;
    flag->focusLabel = game_.language;
    flag->setTouchListener([self, fref, restY](const TouchEvent& e) {
        auto f = fref.lock();
        if (!f) return true;
        // Only the start of a touch holds the flag down; any later phase, a move included, puts it
        // back.
        f->y = e.phase == TouchPhase::Began ? restY + 2 : restY;
        if (e.phase == TouchPhase::Ended)
            if (auto b = std::static_pointer_cast<LanguageButton>(self.lock())) b->openChooser();
        return true;
    });
}

void LanguageButton::openChooser() {
    // One chooser at a time. The handle is weak, so it lapses by itself when the chooser is
    // removed from elsewhere.
    if (chooser.lock()) return;
    playFX(game_, "buttonpress");
    Node& root = game_.stage().root();
    const double sw = game_.device.sw, sh = game_.device.sh;
    NodePtr g = newGroup(&root);
    g->name = "languagechooser";
    chooser = g;
    NodeRef self = weak_from_this();

    // Covers the whole screen beneath the flags: a tap beside them closes the chooser, and touches
    // don't reach the menu underneath.
    NodePtr dark = newRect(g.get(), sw / 2, sh / 2, sw, sh);
    dark->tint = Color::rgb(0, 0, 0);
    dark->alpha = 0.6;
    dark->name = "languagechooser.plate";
    dark->setTouchListener([self](const TouchEvent& e) {
        if (e.phase == TouchPhase::Ended)
            if (auto b = std::static_pointer_cast<LanguageButton>(self.lock())) b->closeChooser();
        return true;
    });

    const std::vector<std::string> codes = game_.lang->getList();
    const double fw = opt_.flagWidth, fh = opt_.flagHeight;
    const std::vector<Point> at =
        languageGridPositions(static_cast<int>(codes.size()), opt_.flagsonrow, fw, fh);
    // Must limit the columns as languageGridPositions does, or the plate and the centring would
    // not fit the cells. Seven flags of 50 x 30, four per row, give 4 columns, 2 rows and a grid
    // of 218 x 66. An empty list gives zeros and skips the division by cols.
    const int cols = std::min<int>(static_cast<int>(codes.size()), std::max(1, opt_.flagsonrow));
    const int rows = codes.empty() ? 0 : (static_cast<int>(codes.size()) - 1) / cols + 1;
    const double gridW = cols > 0 ? (cols - 1) * (fw + 6) + fw : 0;
    const double gridH = rows > 0 ? (rows - 1) * (fh + 6) + fh : 0;

    if (NodePtr info = createInfoPlate(game_, gridW, gridH)) {
        g->insert(info);
        info->x = sw / 2, info->y = sh / 2;
    }
    NodePtr grid = newGroup(g.get());
    grid->name = "languagechooser.grid";
    // Centre the grid: flag centres run from fw/2 to gridW - fw/2 once offset by half a flag.
    grid->x = sw / 2 - gridW / 2 + fw / 2;
    grid->y = sh / 2 - gridH / 2 + fh / 2;
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string code = codes[i];
        NodePtr cell = newGroup(grid.get());
        cell->name = "languagechooser.flag." + code;
        cell->x = at[i].x, cell->y = at[i].y;
        // Added to the cell before the flag, so it lies beneath it and grows with it when pressed.
        if (code == game_.language) {
            if (NodePtr hl =
                    newImageRect(game_.res(), cell.get(), "q_language/highlight.png", fw, fh))
                hl->name = "languagechooser.highlight";
        }
        NodePtr flag = newImageRect(game_.res(), cell.get(), "q_language/" + code + ".png", fw, fh);
        if (!flag) {
            flag = newRect(cell.get(), 0, 0, fw, fh);
            flag->tint = Color::rgb(200, 200, 200);
        }
        NodeRef cref = cell;
        flag->isFocusable = true;
        flag->focusLabel = code;
        // Scales the whole cell, not just the flag. The handle b keeps the button alive until
        // choose() returns, even if a change function removes its menu.
        flag->setTouchListener([self, cref, code](const TouchEvent& e) {
            auto c = cref.lock();
            if (!c) return true;
            const double s = e.phase == TouchPhase::Began ? 1.1 : 1.0;
            c->xScale = c->yScale = s;
            if (e.phase == TouchPhase::Ended)
                if (auto b = std::static_pointer_cast<LanguageButton>(self.lock())) {
                    playFX(b->game_, "buttonpress");
                    b->choose(code);
                }
            return true;
        });
    }
    animateAlpha(game_, g.get(), 200, 1, 0);
}

// Does nothing harmful when no chooser is open.
void LanguageButton::closeChooser() {
    if (auto c = chooser.lock()) c->removeSelf();
    chooser.reset();
}

void LanguageButton::choose(const std::string& code) {
    // The steps after the switch may rebuild the menu that holds this button; keep a handle
    // and touch the button again only if it is still on screen.
    NodeRef self = weak_from_this();
    Game& game = game_;
    // Copied now, because the button may no longer be there when the callback is due.
    std::function<void()> func = opt_.func;
    closeChooser();
    // Set before the functions run, so that what they rebuild reads the new language; the second
    // event also takes its name from the game after the switch.
    game.lang->set(game, code);
    trackEvent(game, "language changed", "language");
    trackEvent(game, "language changed to " + game.language, "language");
    // Copy first: a builder may re-register itself while the registry runs.
    const LanguageChangeFunctions fns = languageChangeFunctions(game);
    // Entries without a function are skipped; the button's own callback comes after all of them.
    for (const auto& [name, fn] : fns)
        if (fn) fn();
    if (func) func();
    // The caller's handle can keep the button alive after its menu is gone, so a successful lock
    // isn't enough; the stage checks decide whether to redraw.
    auto b = std::static_pointer_cast<LanguageButton>(self.lock());
    if (b && !b->isRemoved() && b->isOnStage()) b->showCurrentFlag();
}

// Finds the chooser by name under the stage root. It returns right after the removal, so the loop
// doesn't go on over a changed child list, and the result tells the Escape handling whether to
// look further.
bool closeLanguageChooser(Game& game) {
    for (const NodePtr& c : game.stage().root().children())
        if (c->name == "languagechooser" && !c->isRemoved()) {
            c->removeSelf();
            return true;
        }
    return false;
}

std::shared_ptr<LanguageButton> createLanguageButton(Game& game, LanguageButtonOptions opt) {
    // Scales the flag sizes, not xPos and yPos, and rounds down: 45 at a scale of 1.5 becomes 67.
    // This comes before build(), which already uses the sizes.
    if (game.device.isIpad) {
        const double s = opt.ipadScale;
        opt.xWidth = std::floor(opt.xWidth * s), opt.yHeight = std::floor(opt.yHeight * s);
        opt.flagWidth = std::floor(opt.flagWidth * s),
        opt.flagHeight = std::floor(opt.flagHeight * s);
    }
    auto b = std::make_shared<LanguageButton>(game, std::move(opt));
    b->build();
    return b;
}

}  // namespace kb
