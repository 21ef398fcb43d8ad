/*
 * Reads a script line by line and carries out one command per line against a running game: it
 * moves the clock, sends touches and keys, answers alerts and dialogs, and plays the part of
 * outside services. runScript does the reading, and run picks the command, handing the larger
 * families to helpers of their own. A helper that meets trouble throws Bad, which runScript turns
 * into a message with the line number and status 2. Virtual time passes through advanceVirtual or
 * advanceSettled, so what a command finds depends on the commands before it. Results leave through
 * writeOutput, which the caller can redirect.
 */
#include "frame/script_runner.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "core/frame_step.h"
#include "core/game.h"
#include "core/network_wait.h"
#include "engine/tree_dump.h"
#include "frame/startup.h"
#include "platform/atomic_file.h"
#include "platform/composers.h"
#include "platform/social_network.h"
#include "platform/video_ads.h"
#include "push/push_registration.h"
#include "push/reminders.h"
#include "social/post_dialog.h"
#include "storage/player_store.h"

namespace kb {

// A string literal, so the pointer stays valid for the whole run. Nothing ties this text to the
// commands that run and its helpers accept; a new command has to be added in both places.
const char* scriptHelp() {
    return "  wait MS                  advance the virtual clock by MS milliseconds\n"
           "  tap X Y                  press and release at canvas point X Y\n"
           "  press X Y | move X Y | release X Y   one touch phase at a time\n"
           "  drag X1 Y1 X2 Y2 MS      press, move over MS milliseconds, release\n"
           "  key NAME                 a physical key (a, backspace, return, escape, …)\n"
           "  text STRING              typed text (the rest of the line, UTF-8)\n"
           "  social grant|refuse      answer the waiting social log-in\n"
           "  social answer PATH TEXT  the social network answers requests for PATH with TEXT\n"
           "  social fail|hold|release PATH   lose, hold back or let go the answers for PATH\n"
           "  social dialog OUTCOME | social dialog-cancel   end the open social dialog\n"
           "  social device-code CODE URL   the waiting log-in shows CODE to enter at URL\n"
           "  composer twitter|sms sent|cancelled|failed   the open composer ends so\n"
           "  composer twitter|sms unavailable|available   later composers cannot / can show\n"
           "  post-dialog post|cancel  press a button of the open post dialog (type with text,\n"
           "                           key backspace, key return; key escape closes it)\n"
           "  video ready              the next video request finds a video, which starts\n"
           "  video viewed|ended|error the playing video was seen / ended / broke off\n"
           "  net settle               wait, the clock standing, until every network request\n"
           "                           (HTTP and social) is answered; fails after 20 s\n"
           "  net wait MS              advance the clock by MS, every answer arriving in the\n"
           "                           frame after its request; fails after 20 s of network\n"
           "  suspend | resume         the application is sent to the background / back\n"
           "  alert N | alert dismiss  press button N (from 1) of the open native alert\n"
           "  screenshot FILE          write the canvas as a PNG (640 x 1136)\n"
           "  tree FILE                write the display list and open alerts as text\n"
           "  state FILE               write the player's stored stock and progress as text\n"
           "  notify list FILE         write the badge and the scheduled notifications as text\n"
           "  notify next              the earliest scheduled notification falls due now\n"
           "  notify local JSON        a local notification {\"alert\":…,\"custom\":{…}} arrives\n"
           "  notify push JSON         a push message arrives\n"
           "  notify token TOKEN       the platform reports the device token for push\n"
           "  notify launch JSON       the game handles a start from this notification\n"
           "  quit                     stop the script\n";
}

// Plays `ms` as frame steps of at most 1/60 s, the last one cut short to land on the target: 20 ms
// becomes one step of about 16.67 ms and one of about 3.33 ms. The loop ends because each step
// moves the stage's clock. With 0 no step runs at all.
void advanceVirtual(Game& game, double ms) {
    const double frame = 1000.0 / 60.0;
    // Steps land on exact times, so a timer due at 1000 ms has run after `wait 1000`.
    const double target = game.stage().now() + ms;
    // The small tolerance keeps a rounding remainder from costing one more, almost empty step.
    while (game.stage().now() < target - 1e-9) {
        const double now = game.stage().now();
        step(game, std::min(target, now + frame) - now);
    }
    // No frame has run in this case, so alerts are delivered here directly. Many commands end with
    // a zero advance for this effect, without any time passing.
    if (ms <= 0 && game.services.alerts) game.services.alerts->deliver();
}

namespace {

// Thrown when a command is wrong or cannot be carried out. `why` holds the reason alone, since
// runScript puts the line number before it.
struct Bad {
    std::string why;
};

// Uses the stream's default format, which writes 5 as "5" where std::to_string would write
// "5.000000". It keeps six significant digits, so it suits messages and not stored values.
std::string shortNumber(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Word 0 is the command itself, so `i` counts arguments from 1. The whole word must be a finite
// number: "12px" is refused, and so are "inf" and "nan", which strtod would accept.
double number(const std::vector<std::string>& w, size_t i) {
    if (i >= w.size()) throw Bad{"missing argument " + std::to_string(i)};
    const std::string& text = w[i];
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
        throw Bad{"not a number: " + text};
    return v;
}

// Both limits are allowed values. The comparisons rely on number having refused NaN, which would
// pass both of them.
double numberWithin(const std::vector<std::string>& w, size_t i, double low, double high,
                    const char* what) {
    const double v = number(w, i);
    if (v < low || v > high)
        throw Bad{std::string(what) + " must be from " + shortNumber(low) + " to " +
                  shortNumber(high) + ", not " + w[i]};
    return v;
}

// The lower limit of 0 keeps a script from asking the clock to run backwards.
double timeArgument(const std::vector<std::string>& w, size_t i) {
    return numberWithin(w, i, 0, kMaxScriptWaitMs, "a time in ms");
}

double coordinate(const std::vector<std::string>& w, size_t i) {
    return numberWithin(w, i, -kMaxScriptCoordinate, kMaxScriptCoordinate, "a coordinate");
}

// `n` counts every word after the command, a second verb included, so `social grant` has an arity
// of 1. Callers check it before they index `w` directly.
void arity(const std::vector<std::string>& w, size_t n) {
    if (w.size() != n + 1) throw Bad{w[0] + " takes " + std::to_string(n) + " argument(s)"};
}

// A callback, when given, replaces the disk entirely and receives the path just as the script
// wrote it. A false result from either way of writing stops the script.
void writeOutput(const ScriptOutput& output, const std::string& path, std::string_view bytes) {
    const bool written = output ? output(path, bytes) : writeWholeFile(path, bytes);
    if (!written) throw Bad{"cannot write " + path};
}

// The alerts follow the display list, one line each. Buttons are joined with a bar, so Yes and No
// are written as buttons=Yes|No; titles and messages are written as they are, without escaping.
void writeTree(Game& game, const std::string& path, const ScriptOutput& output) {
    std::ostringstream out;
    dumpTree(game.stage().root(), out);
    if (game.services.alerts)
        for (const AlertRequest* a : game.services.alerts->openAlerts()) {
            out << "alert title=\"" << a->title << "\" message=\"" << a->message << "\" buttons=";
            for (size_t i = 0; i < a->buttons.size(); ++i) out << (i ? "|" : "") << a->buttons[i];
            out << '\n';
        }
    writeOutput(output, path, out.str());
}

// The stored stock and progress as "name=value" lines, read from the store as the game reads
// them (so a driver can check what survived a crash without knowing the stored form).
void writeState(Game& game, const std::string& path, const ScriptOutput& output) {
    // What the game wrote so far is on disk before a driver looks at it.
    if (game.services.files) game.services.files->drain();
    std::ostringstream text;
    text << "language=" << game.language << '\n'
         << "reducedMotion=" << (game.options.reducedMotion ? "true" : "false") << '\n';
    // Without a player store the text ends after the language and reduced-motion lines.
    if (game.db) {
        PlayerStore& db = *game.db;
        text << "coins=" << db.getCoins() << "\nbombs=" << db.getBombs()
             << "\nreveals=" << db.getReveals() << '\n';
        for (const std::string& category : game.options.tables().categories) {
            text << "score_" << category << '=' << db.getScore(category) << '\n'
                 << "completedscore_" << category << '=' << db.getCompletedScore(category) << '\n'
                 << "completedscorebonus_" << category << '=' << db.getBonusCompletedScore(category)
                 << '\n';
        }
    }
    // A callback gets the text under its real name at once, since there is no file here to rename.
    if (output) {
        writeOutput(output, path, text.str());
        return;
    }
    // Complete before it appears under its name, so a driver polling for it never reads half;
    // no flush to disk, so the driver's count of the game's own disk flushes stays the same.
    const std::string part = path + ".part";
    writeOutput(output, part, text.str());
    // The overload with an error code is needed: a filesystem exception would not be a Bad, and
    // runScript would let it pass instead of reporting the line.
    std::error_code error;
    std::filesystem::rename(part, path, error);
    if (error) throw Bad{"cannot write " + path};
}

// Runs one command; returns false for quit.
// The scripted social network: log-ins, answers by path, dialogs.
void runSocialCommand(Game& game, const std::vector<std::string>& w) {
    // The cast gives null both when there is no service and when the service is of another kind,
    // so one test covers both.
    auto* fake = dynamic_cast<ScriptedSocialNetwork*>(game.services.social.get());
    if (!fake) throw Bad{"this run has no scripted social network"};
    if (w.size() < 2) throw Bad{"social needs what to do"};
    const std::string& verb = w[1];
    if (verb == "grant" || verb == "refuse") {
        arity(w, 1);
        // Checked beforehand, so that a log-in the script expected but the game never asked for
        // stops the script here.
        if (!fake->loginWaiting()) throw Bad{"no social log-in is waiting"};
        verb == "grant" ? fake->grantLogin() : fake->refuseLogin();
    } else if (verb == "answer") {
        if (w.size() < 4) throw Bad{"social answer needs a path and a text"};
        // The answer is put together from words, so a run of spaces inside it becomes a single
        // one, and a '#' has already cut off whatever followed it.
        std::string text = w[3];
        for (size_t i = 4; i < w.size(); ++i) text += " " + w[i];
        fake->answer(w[2], text);
    } else if (verb == "fail" || verb == "hold" || verb == "release") {
        arity(w, 2);
        if (verb == "fail") fake->fail(w[2]);
        if (verb == "hold") fake->hold(w[2]);
        if (verb == "release") fake->release(w[2]);
    } else if (verb == "dialog") {
        arity(w, 2);
        // The false result is the only sign that there was nothing to complete; ignoring it would
        // let the script run on as if the dialog had closed.
        if (!fake->completeDialog(w[2])) throw Bad{"no social dialog is open"};
    } else if (verb == "device-code") {
        arity(w, 3);
        if (!fake->promptDeviceCode({w[2], w[3]})) throw Bad{"no social log-in is waiting"};
    } else if (verb == "dialog-cancel") {
        arity(w, 1);
        if (!fake->cancelDialog()) throw Bad{"no social dialog is open"};
    } else {
        throw Bad{"unknown social command '" + verb + "'"};
    }
}

// The scripted composers: the player sends, cancels or fails the open one, or the device has
// none to show.
void runComposerCommand(Game& game, const std::vector<std::string>& w) {
    auto* fake = dynamic_cast<ScriptedComposers*>(game.services.composers.get());
    if (!fake) throw Bad{"this run has no scripted composers"};
    // Makes both reads below valid, and refuses extra words.
    arity(w, 2);
    const std::string& channel = w[1];
    const std::string& what = w[2];
    if (channel != "twitter" && channel != "sms")
        throw Bad{"composer needs twitter or sms, not '" + channel + "'"};
    // Availability can be set at any time, while an outcome needs an open composer on that very
    // channel: finishing sms while only twitter is open is an error.
    if (what == "unavailable" || what == "available") {
        fake->setAvailable(channel, what == "available");
    } else if (what == kComposerSent || what == kComposerCancelled || what == kComposerFailed) {
        if (!fake->finish(channel, what)) throw Bad{"no " + channel + " composer is open"};
    } else {
        throw Bad{"unknown composer outcome '" + what + "'"};
    }
}

// The scripted video-ad service: a video becomes ready, or the playing one is seen, ends or
// breaks off.
void runVideoCommand(Game& game, const std::vector<std::string>& w) {
    auto* fake = dynamic_cast<ScriptedVideoAds*>(game.services.videoAds.get());
    if (!fake) throw Bad{"this run has no scripted video service"};
    arity(w, 1);
    const std::string& what = w[1];
    // Returns early because a video can be made ready with none playing. The events below report
    // through `sent` whether there was a video to receive them.
    if (what == "ready") {
        fake->ready();
        return;
    }
    bool sent = false;
    if (what == "viewed")
        sent = fake->viewed();
    else if (what == "ended")
        sent = fake->ended();
    else if (what == "error")
        sent = fake->error();
    else
        throw Bad{"unknown video event '" + what + "'"};
    if (!sent) throw Bad{"no video is playing"};
}

// A payload that does not parse stops the script, so nothing half-read is delivered.
NotificationPayload payloadArgument(const std::string& json) {
    auto p = parseNotificationPayload(json);
    if (!p) throw Bad{"not a notification payload (JSON): " + json};
    return *p;
}

// `in` is the number of seconds left by the game's own clock: a notification due at 1000 when the
// clock reads 940 is written as in=60, and one already overdue gets a negative number. The alert
// text stands last, so spaces in it cannot hide a later field.
void writeSchedule(Game& game, const std::string& path, const ScriptOutput& output) {
    NotificationService& service = notificationService(game);
    std::ostringstream text;
    text << "badge=" << service.badgeNumber() << '\n';
    const long long now = game.nowSeconds();
    for (const ScheduledNotification& n : service.scheduled())
        text << "in=" << (n.dueAt - now) << " id=" << n.id << " badge=" << n.request.badge
             << " sound=" << n.request.sound << " custom=" << n.request.custom.dump()
             << " alert=" << n.request.alert << '\n';
    writeOutput(output, path, text.str());
}

// local, push and launch read their JSON from `rest`, the untouched remainder of the line, because
// splitting into words would lose its spacing. For the same reason they do not check the number of
// words.
void runNotifyCommand(Game& game, const std::vector<std::string>& w, const std::string& rest,
                      const ScriptOutput& output) {
    if (w.size() < 2) throw Bad{"notify needs list, next, local, push, token or launch"};
    NotificationService& service = notificationService(game);
    const std::string& verb = w[1];
    if (verb == "list") {
        arity(w, 2);
        writeSchedule(game, w[2], output);
    } else if (verb == "next") {
        arity(w, 1);
        // Fails on an empty schedule, so a reminder the game did not plan shows up as a script
        // error.
        if (!service.fireNext()) throw Bad{"no notification is scheduled"};
    } else if (verb == "local") {
        service.deliverLocal(payloadArgument(rest));
    } else if (verb == "push") {
        service.deliverRemote(payloadArgument(rest));
    } else if (verb == "token") {
        arity(w, 2);
        service.reportDeviceToken(w[2]);
    } else if (verb == "launch") {
        // Goes straight to the game's launch handling, where local and push go through the
        // service's delivery.
        handleLaunchNotification(game, payloadArgument(rest));
    } else {
        throw Bad{"unknown notify command '" + verb + "'"};
    }
    // Runs after each verb that succeeded, list included; a thrown Bad skips it.
    service.poll();
}

// `w` holds at least the command, because runScript passes over empty lines. Failures leave by
// exception, so the result says only whether to go on. Most branches that act on the game end with
// a zero advance, which delivers alerts before the next command looks for them.
bool run(Game& game, const std::vector<std::string>& w, const std::string& rest,
         const ScriptOutput& output) {
    const std::string& c = w[0];
    Stage& st = game.stage();
    if (c == "wait") {
        arity(w, 1);
        advanceVirtual(game, timeArgument(w, 1));
    } else if (c == "tap") {
        arity(w, 2);
        // Both numbers are read before the first touch, so a bad Y cannot leave a finger down. The
        // press and release follow each other with no time between them.
        double x = coordinate(w, 1), y = coordinate(w, 2);
        st.touch(TouchPhase::Began, 0, x, y);
        st.touch(TouchPhase::Ended, 0, x, y);
        advanceVirtual(game, 0);
    } else if (c == "press" || c == "move" || c == "release") {
        arity(w, 2);
        // The touch stays down across commands until a release, so a long press is `press 10 10`,
        // `wait 800`, `release 10 10`. These commands share touch id 0 with tap and drag.
        TouchPhase ph = c == "press"  ? TouchPhase::Began
                        : c == "move" ? TouchPhase::Moved
                                      : TouchPhase::Ended;
        const double x = coordinate(w, 1), y = coordinate(w, 2);
        st.touch(ph, 0, x, y);
        advanceVirtual(game, 0);
    } else if (c == "drag") {
        arity(w, 5);
        // All five arguments are checked before the press, so a bad one leaves no drag half done.
        const double x1 = coordinate(w, 1), y1 = coordinate(w, 2), x2 = coordinate(w, 3),
                     y2 = coordinate(w, 4), ms = timeArgument(w, 5);
        st.touch(TouchPhase::Began, 0, x1, y1);
        // Rounds up to whole frames and then shares the time evenly: 40 ms gives 3 frames of about
        // 13.3 ms, with the finger at one third, two thirds and the end. A drag of 0 ms still gets
        // one frame, which avoids dividing by zero and sends one move to the end point.
        int frames = std::max(1, static_cast<int>(std::ceil(ms / (1000.0 / 60.0))));
        for (int i = 1; i <= frames; ++i) {
            double t = static_cast<double>(i) / frames;
            // Time passes before the move, so each position is reported at the moment the finger
            // would reach it.
            advanceVirtual(game, ms / frames);
            st.touch(TouchPhase::Moved, 0, x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
        }
        st.touch(TouchPhase::Ended, 0, x2, y2);
        advanceVirtual(game, 0);
    } else if (c == "key") {
        arity(w, 1);
        // A named key fills the first part of the event and leaves the text empty; the text
        // command does the reverse.
        st.key(KeyEvent{w[1], ""});
        advanceVirtual(game, 0);
    } else if (c == "text") {
        // A bare `text`, or one followed by a single space, has nothing to type.
        if (rest.empty()) throw Bad{"text needs a string"};
        st.key(KeyEvent{"", rest});
        advanceVirtual(game, 0);
    } else if (c == "post-dialog") {
        arity(w, 1);
        // Looked up afresh for each command, so no pointer is kept from one script line to the
        // next.
        PostDialog* dialog = shownPostDialog(game);
        if (!dialog) throw Bad{"no post dialog is open"};
        if (w[1] == "post") {
            dialog->post();
        } else if (w[1] == "cancel") {
            dialog->cancel();
        } else {
            throw Bad{"post-dialog takes post or cancel, not " + w[1]};
        }
        advanceVirtual(game, 0);
    } else if (c == "net") {
        // The network runs in real time; the virtual clock stands while an answer is on its
        // way, so what a script sees never depends on how fast the machine is.
        if (w.size() < 2) throw Bad{"net takes settle or wait MS"};
        bool settled = false;
        if (w[1] == "settle") {
            arity(w, 1);
            // settle waits without asking for any virtual time, while wait below has a stretch of
            // it to play. Both report by false that the time limit ran out.
            settled = settleNetwork(game);
        } else if (w[1] == "wait") {
            arity(w, 2);
            settled = advanceSettled(game, timeArgument(w, 2));
        } else {
            throw Bad{"net takes settle or wait MS, not '" + w[1] + "'"};
        }
        // Running out of time is an error, so a script never goes on with some of its answers
        // still outstanding.
        if (!settled)
            throw Bad{"the network did not settle within " +
                      std::to_string(kNetworkWaitLimit.count() / 1000) + " s (" +
                      networkBacklog(game).describe() + " still on their way)"};
        advanceVirtual(game, 0);
    } else if (c == "suspend" || c == "resume") {
        arity(w, 0);
        onSystemEvent(game, c == "suspend" ? "applicationSuspend" : "applicationResume");
    } else if (c == "alert") {
        arity(w, 1);
        // Tested first so that a missing alert and a wrong button number get different messages.
        if (!game.services.alerts || game.services.alerts->openAlerts().empty())
            throw Bad{"no native alert is open"};
        // 0 means dismissal and buttons count from 1. The check below refuses a typed 0, so `alert
        // 0` cannot pass for `alert dismiss`; it also refuses fractions such as 1.5.
        int index = 0;
        if (w[1] != "dismiss") {
            const double n = number(w, 1);
            // Compared as a double first: a cast of a number beyond int's range is undefined.
            if (n != std::floor(n) || n < 1 || n > 1e6)
                throw Bad{"the open alert has no button " + w[1]};
            index = static_cast<int>(n);
        }
        // The upper end is checked here: the range test above knows nothing of how many buttons
        // the alert has, so `alert 3` on an alert with two is left for the service to refuse.
        if (!game.services.alerts->answer(index)) throw Bad{"the open alert has no button " + w[1]};
        advanceVirtual(game, 0);
    } else if (c == "screenshot") {
        arity(w, 1);
        const auto png = game.rt.screenshotPng();
        // Thrown before anything is written, so a failed screenshot leaves the named file alone.
        if (!png) throw Bad{"cannot take a screenshot for " + w[1]};
        writeOutput(output, w[1], *png);
    } else if (c == "tree") {
        arity(w, 1);
        writeTree(game, w[1], output);
    } else if (c == "state") {
        arity(w, 1);
        writeState(game, w[1], output);
    } else if (c == "social") {
        runSocialCommand(game, w);
        advanceVirtual(game, 0);
    } else if (c == "composer") {
        runComposerCommand(game, w);
        advanceVirtual(game, 0);
    } else if (c == "video") {
        runVideoCommand(game, w);
    } else if (c == "notify") {
        runNotifyCommand(game, w, rest, output);
        advanceVirtual(game, 0);
    } else if (c == "quit") {
        // runScript answers this with status 0 and leaves the remaining lines unread.
        return false;
    } else {
        throw Bad{"unknown command '" + c + "'"};
    }
    return true;
}

}  // namespace

// Returns 0 at the end of the input or at quit, and 2 at the first line that fails. Nothing is
// rolled back: the commands before a failing line keep their effect on the game.
int runScript(Game& game, std::istream& in, const ScriptOutput& output) {
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline removes the newline but not the carriage return of a file with Windows line
        // ends. Splitting into words would drop it anyway, but `text` would type it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A '#' starts a comment wherever it stands, even inside a word: `tap 10 20#x` runs as
        // `tap 10 20`. Without one, find returns npos and the whole line is kept.
        std::string body = line.substr(0, line.find('#'));
        std::istringstream ss(body);
        std::vector<std::string> words;
        for (std::string word; ss >> word;) words.push_back(word);
        if (words.empty()) continue;
        // `text` keeps the rest of the line as typed (a '#' in it is text, not a comment).
        std::string rest;
        if (words[0] == "text") {
            // The first match is the command word, as only blanks can precede it. Exactly one
            // separator is dropped after it, so `text` followed by two spaces and hi types " hi",
            // and trailing spaces are typed too.
            size_t at = line.find("text") + 4;
            rest = at < line.size() ? line.substr(at + 1) : "";
        } else if (words[0] == "notify" && words.size() > 2) {
            // A payload is the rest of the line after its verb, spaces and all.
            const size_t verb = body.find(words[1], body.find("notify") + 6);
            // The search for the verb starts behind the six letters of notify, so it cannot match
            // inside them. The payload comes from `body`, so a '#' in the JSON cuts it short,
            // unlike in `text`.
            rest = body.substr(verb + words[1].size());
            // More than two words means something other than blanks follows the verb, so both
            // trims find a character to stop at.
            rest.erase(0, rest.find_first_not_of(" \t"));
            rest.erase(rest.find_last_not_of(" \t") + 1);
        }
        try {
            if (!run(game, words, rest, output)) return 0;
        } catch (const Bad& b) {
            // Only Bad is caught; any other exception passes through to the caller.
            std::cerr << "script line " << lineNo << ": " << b.why << "\n";
            return 2;
        }
    }
    // A script that stops because it cannot be read (a directory, an input error) has not run.
    if (in.bad()) {
        std::cerr << "script line " << lineNo + 1 << ": the script cannot be read\n";
        return 2;
    }
    return 0;
}

}  // namespace kb
