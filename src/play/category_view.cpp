#include "play/category_view.h"

#include <algorithm>

#include "content/catalogue.h"
#include "core/game.h"
#include "play/completed_panel.h"
#include "play/question_screen.h"
#include "play/slides.h"
#include "play/top_bar.h"
#include "storage/player_store.h"
#include "toolkit/analytics.h"

namespace kb {

CategoryView::CategoryView(Game& game, std::string cat)
    : Node(Kind::Group), category(std::move(cat)), game_(game) {
    name = "categoryview";
}

void CategoryView::nextQuestion() {
    Game& game = game_;
    const int total = game.catalogue ? game.catalogue->categoryLength(category) : 0;
    const long long score = game.db ? game.db->getScore(category) : 1;
    currentWord = static_cast<int>(std::clamp<long long>(score, 1, total + 1LL));

    if (total == 0) {
        // An empty category is a broken catalogue, not a completed one: its completed panel
        // would offer a restart that writes position 1 over the player's real position.
        game.print("category: " + category + " has no puzzles; nothing to show");
        return;
    }

    NodePtr screen;
    std::optional<PuzzleLookup> puzzle;
    if (currentWord <= total) puzzle = game.catalogue->lookup(category, currentWord, game.language);
    // A puzzle whose record this language lacks (skipped when the catalogue was loaded) is
    // passed over, so the player is never stuck before it; its stored position stays until
    // the next puzzle is solved.
    while (puzzle && !puzzle->record) {
        game.print("category: no record for " + puzzle->key + " in " + game.language +
                   "; showing the next puzzle");
        puzzle = game.catalogue->lookup(category, puzzle->number + 1, game.language);
    }
    if (!puzzle && currentWord <= total) {
        // Only puzzles without a record are left: the category is not complete, so no
        // completed panel (and no restart) either.
        game.print("category: no puzzle from " + std::to_string(currentWord) +
                   " on has a record in " + game.language);
        return;
    }
    if (!puzzle) {
        theWordKey.clear();
        screen = newCompletedGroup(game, CompletedOptions{category, weak_from_this()});
    } else {
        currentWord = puzzle->number;
        theWordKey = puzzle->key;
        QuestionParams p;
        p.word = puzzle->record->word;
        p.letters = puzzle->record->letters;
        p.wordKey = puzzle->key;
        p.category = category;
        p.categoryLength = total;
        p.number = p.level = currentWord;
        for (const CreditEntry& c : puzzle->credits)
            p.creditName.push_back(PhotoCredit{c.name, c.site});
        p.creditSite = p.creditName;
        p.parentG = weak_from_this();
        screen = newQuestionGroup(game, p);
    }
    if (!screen) return;
    insert(screen);
    NodePtr old = q.lock();
    prev = old;
    q = screen;
    // The first screen rides in with the view itself, which slides in from the right; a slide
    // of its own inside the moving view would add a second overshoot to the view's.
    if (old)
        animateSlides(game, old, screen, "left");
    else
        screen->x = 0;
}

std::shared_ptr<CategoryView> showCategory(Game& game, const ShowCategoryOptions& opt) {
    // Pending delayed sounds and repeating reminders of the previous screens go now.
    game.stage().transition().cancelAll();
    auto view = std::make_shared<CategoryView>(game, opt.category);
    trackEvent(game, "showCategory_" + opt.category, "game");
    trackEvent(game, "showCategory", "game");
    setMode(game, SlideType::quiz);
    std::weak_ptr<CategoryView> ref = view;
    game.options.nextQuestion = [ref] {
        if (auto v = ref.lock(); v && !v->isRemoved()) v->nextQuestion();
    };
    view->nextQuestion();
    return view;
}

}  // namespace kb
