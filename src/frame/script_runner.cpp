#include "frame/script_runner.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "core/frame_step.h"
#include "core/game.h"
#include "engine/tree_dump.h"
#include "frame/startup.h"

namespace kb {

const char* scriptHelp() {
    return "  wait MS                  advance the virtual clock by MS milliseconds\n"
           "  tap X Y                  press and release at canvas point X Y\n"
           "  press X Y | move X Y | release X Y   one touch phase at a time\n"
           "  drag X1 Y1 X2 Y2 MS      press, move over MS milliseconds, release\n"
           "  key NAME                 a physical key (a, backspace, return, escape, …)\n"
           "  text STRING              typed text (the rest of the line, UTF-8)\n"
           "  suspend | resume         the application is sent to the background / back\n"
           "  alert N | alert dismiss  press button N (from 1) of the open native alert\n"
           "  screenshot FILE          write the canvas as a PNG (640 x 1136)\n"
           "  tree FILE                write the display list and open alerts as text\n"
           "  quit                     stop the script\n";
}

void advanceVirtual(Game& game, double ms) {
    const double frame = 1000.0 / 60.0;
    // Steps land on exact times, so a timer due at 1000 ms has run after `wait 1000`.
    const double target = game.timer().now() + ms;
    while (game.timer().now() < target - 1e-9) {
        const double now = game.timer().now();
        step(game, std::min(target, now + frame) - now);
    }
    if (ms <= 0 && game.services.alerts) game.services.alerts->deliver();
}

namespace {

struct Bad {
    std::string why;
};

double number(const std::vector<std::string>& w, size_t i) {
    if (i >= w.size()) throw Bad{"missing argument " + std::to_string(i)};
    try {
        size_t used = 0;
        double v = std::stod(w[i], &used);
        if (used != w[i].size() || !std::isfinite(v)) throw Bad{"not a number: " + w[i]};
        return v;
    } catch (const Bad&) {
        throw;
    } catch (...) {
        throw Bad{"not a number: " + w[i]};
    }
}

void arity(const std::vector<std::string>& w, size_t n) {
    if (w.size() != n + 1) throw Bad{w[0] + " takes " + std::to_string(n) + " argument(s)"};
}

void writeTree(Game& game, const std::string& path) {
    std::ofstream out(path);
    if (!out) throw Bad{"cannot write " + path};
    dumpTree(game.stage().root(), out);
    if (game.services.alerts)
        for (const AlertRequest* a : game.services.alerts->openAlerts()) {
            out << "alert title=\"" << a->title << "\" message=\"" << a->message << "\" buttons=";
            for (size_t i = 0; i < a->buttons.size(); ++i) out << (i ? "|" : "") << a->buttons[i];
            out << '\n';
        }
}

// Runs one command; returns false for quit.
bool run(Game& game, const std::vector<std::string>& w, const std::string& rest) {
    const std::string& c = w[0];
    Stage& st = game.stage();
    if (c == "wait") {
        arity(w, 1);
        double ms = number(w, 1);
        if (ms < 0) throw Bad{"wait needs a time of 0 or more"};
        advanceVirtual(game, ms);
    } else if (c == "tap") {
        arity(w, 2);
        double x = number(w, 1), y = number(w, 2);
        st.touch(TouchPhase::Began, 0, x, y);
        st.touch(TouchPhase::Ended, 0, x, y);
        advanceVirtual(game, 0);
    } else if (c == "press" || c == "move" || c == "release") {
        arity(w, 2);
        TouchPhase ph = c == "press"  ? TouchPhase::Began
                        : c == "move" ? TouchPhase::Moved
                                      : TouchPhase::Ended;
        st.touch(ph, 0, number(w, 1), number(w, 2));
        advanceVirtual(game, 0);
    } else if (c == "drag") {
        arity(w, 5);
        double x1 = number(w, 1), y1 = number(w, 2), x2 = number(w, 3), y2 = number(w, 4),
               ms = number(w, 5);
        if (ms < 0) throw Bad{"drag needs a time of 0 or more"};
        st.touch(TouchPhase::Began, 0, x1, y1);
        int frames = std::max(1, static_cast<int>(std::ceil(ms / (1000.0 / 60.0))));
        for (int i = 1; i <= frames; ++i) {
            double t = static_cast<double>(i) / frames;
            advanceVirtual(game, ms / frames);
            st.touch(TouchPhase::Moved, 0, x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
        }
        st.touch(TouchPhase::Ended, 0, x2, y2);
        advanceVirtual(game, 0);
    } else if (c == "key") {
        arity(w, 1);
        st.key(KeyEvent{w[1], ""});
        advanceVirtual(game, 0);
    } else if (c == "text") {
        if (rest.empty()) throw Bad{"text needs a string"};
        st.key(KeyEvent{"", rest});
        advanceVirtual(game, 0);
    } else if (c == "suspend" || c == "resume") {
        arity(w, 0);
        onSystemEvent(game, c == "suspend" ? "applicationSuspend" : "applicationResume");
    } else if (c == "alert") {
        arity(w, 1);
        if (!game.services.alerts || game.services.alerts->openAlerts().empty())
            throw Bad{"no native alert is open"};
        int index = w[1] == "dismiss" ? 0 : static_cast<int>(number(w, 1));
        if ((w[1] != "dismiss" && index < 1) || !game.services.alerts->answer(index))
            throw Bad{"the open alert has no button " + w[1]};
        advanceVirtual(game, 0);
    } else if (c == "screenshot") {
        arity(w, 1);
        if (!game.rt.screenshot(w[1])) throw Bad{"cannot write " + w[1]};
    } else if (c == "tree") {
        arity(w, 1);
        writeTree(game, w[1]);
    } else if (c == "quit") {
        return false;
    } else {
        throw Bad{"unknown command '" + c + "'"};
    }
    return true;
}

}  // namespace

int runScript(Game& game, std::istream& in) {
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string body = line.substr(0, line.find('#'));
        std::istringstream ss(body);
        std::vector<std::string> words;
        for (std::string word; ss >> word;) words.push_back(word);
        if (words.empty()) continue;
        // `text` keeps the rest of the line as typed (a '#' in it is text, not a comment).
        std::string rest;
        if (words[0] == "text") {
            size_t at = line.find("text") + 4;
            rest = at < line.size() ? line.substr(at + 1) : "";
        }
        try {
            if (!run(game, words, rest)) return 0;
        } catch (const Bad& b) {
            std::cerr << "script line " << lineNo << ": " << b.why << "\n";
            return 2;
        }
    }
    return 0;
}

}  // namespace kb
