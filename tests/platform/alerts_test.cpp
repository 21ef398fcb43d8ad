#include "platform/alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kb {
namespace {

AlertRequest alert(const std::string& title, std::vector<int>* answers) {
    AlertRequest a;
    a.title = title;
    a.buttons = {"OK", "Cancel"};
    a.onComplete = [answers](int index) { answers->push_back(index); };
    return a;
}

// What the presenter was asked to draw, one entry a call ("-" for nothing).
struct Drawn {
    std::vector<std::string> calls;
    bool canDraw = true;
    AlertPresenter presenter() {
        return [this](const AlertRequest* a) {
            calls.push_back(a ? a->title : "-");
            return canDraw;
        };
    }
};

// The presenter hears of the oldest open alert once a frame at most, after the answers of
// that frame reached their listeners, so a listener that opens the next alert is shown at once.
TEST(WindowedAlerts, ThePresenterDrawsTheOldestOpenAlertAfterTheAnswersAreDelivered) {
    Drawn drawn;
    std::vector<int> answers;
    auto alerts = createWindowedAlerts(drawn.presenter());
    alerts->showAlert(alert("first", &answers));
    alerts->showAlert(alert("second", &answers));
    EXPECT_TRUE(drawn.calls.empty()) << "drawn inside showAlert";
    alerts->deliver();
    alerts->deliver();
    EXPECT_EQ(drawn.calls, (std::vector<std::string>{"first"}));

    ASSERT_TRUE(alerts->answer(2));
    EXPECT_TRUE(answers.empty()) << "answered inside answer()";
    alerts->deliver();
    EXPECT_EQ(answers, (std::vector<int>{2}));
    EXPECT_EQ(drawn.calls, (std::vector<std::string>{"first", "second"}));

    // A listener that opens a new alert: it is drawn in the same delivery.
    AlertRequest third = alert("third", &answers);
    third.onComplete = [&](int index) {
        answers.push_back(index);
        alerts->showAlert(alert("fourth", &answers));
    };
    ASSERT_TRUE(alerts->answer(0));
    alerts->showAlert(std::move(third));
    alerts->deliver();
    EXPECT_EQ(drawn.calls.back(), "third");
    ASSERT_TRUE(alerts->answer(1));
    alerts->deliver();
    EXPECT_EQ(drawn.calls.back(), "fourth");
    ASSERT_TRUE(alerts->answer(1));
    alerts->deliver();
    EXPECT_EQ(drawn.calls.back(), "-");
    EXPECT_EQ(answers, (std::vector<int>{2, 0, 1, 1}));
    EXPECT_TRUE(alerts->openAlerts().empty());
}

// Two alerts alike in every field are still two alerts: the second is drawn anew.
TEST(WindowedAlerts, AnAlertLikeTheOneBeforeIsDrawnAgain) {
    Drawn drawn;
    std::vector<int> answers;
    auto alerts = createWindowedAlerts(drawn.presenter());
    alerts->showAlert(alert("same", &answers));
    alerts->showAlert(alert("same", &answers));
    alerts->deliver();
    ASSERT_TRUE(alerts->answer(1));
    alerts->deliver();
    EXPECT_EQ(drawn.calls, (std::vector<std::string>{"same", "same"}));
}

// An alert nobody can see would keep its listener waiting for ever: it is dismissed.
TEST(WindowedAlerts, AnAlertThePresenterCannotDrawIsDismissed) {
    Drawn drawn;
    drawn.canDraw = false;
    std::vector<int> answers;
    auto alerts = createWindowedAlerts(drawn.presenter());
    alerts->showAlert(alert("lost", &answers));
    alerts->deliver();
    EXPECT_TRUE(alerts->openAlerts().empty());
    alerts->deliver();
    EXPECT_EQ(answers, (std::vector<int>{0}));
}

}  // namespace
}  // namespace kb
