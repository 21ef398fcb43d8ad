/*
 * Turns argv into a CommandLine in one pass from left to right, and builds the help text. Two
 * local helpers carry the pass: one fetches the word after a flag, the other turns such a word
 * into a number within bounds, and both write the error text before the parser gives up with
 * nullopt. File and directory names are stored as typed; nothing is opened here. The help text
 * ends with the command list that the script runner supplies, so the two are printed together.
 */
#include "frame/command_line.h"

#include <charconv>
#include <limits>

#include "frame/script_runner.h"

namespace kb {

// A flag given twice keeps its last value, because each match overwrites its field; --tool and --
// append instead. --help does not end the parse, so a bad option after it still fails the whole
// command line.
std::optional<CommandLine> parseCommandLine(int argc, char** argv, std::string& error) {
    CommandLine cl;
    // Steps `i` onto the value, so that the loop's own ++i then moves past it. The next word is
    // taken whatever it looks like: `--script --bench` stores "--bench" as the script name.
    auto need = [&](int& i, const std::string& flag) -> std::optional<std::string> {
        if (i + 1 >= argc) {
            error = flag + " needs a value";
            return std::nullopt;
        }
        return std::string(argv[++i]);
    };
    // A whole number from `low` to `high`; anything else sets `error`.
    auto whole = [&](const std::string& v, const std::string& flag, long long low, long long high,
                     long long& out) {
        long long n = 0;
        // from_chars stops at the first character that is no digit, so the comparison with the end
        // of the text is what refuses "12x". An empty text or a number too long for long long
        // comes back as a failure, and `out` then keeps its old value.
        const auto [end, failure] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (failure != std::errc() || end != v.data() + v.size() || n < low || n > high) {
            error = flag + " needs a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not '" + v + "'";
            return false;
        }
        out = n;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::optional<std::string> v;
        long long n = 0;
        if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--headless") {
            cl.headless = true;
        } else if (a == "--bench") {
            cl.bench = true;
        } else if (a == "--startup") {
            // Records the choice only; neither this flag nor --still turns on bench by itself.
            cl.benchStartup = true;
        } else if (a == "--still") {
            if (!(v = need(i, a))) return std::nullopt;
            if (*v != "menu" && *v != "question") {
                error = "--still takes menu or question, not '" + *v + "'";
                return std::nullopt;
            }
            cl.benchStill = *v;
        } else if (a == "--frames" || a == "--warmup") {
            // The order matters: `whole` reads *v, which exists only once `need` has succeeded.
            // The upper bound is the largest int, so the cast below loses nothing.
            if (!(v = need(i, a)) || !whole(*v, a, 0, std::numeric_limits<int>::max(), n))
                return std::nullopt;
            (a == "--frames" ? cl.frames : cl.warmup) = static_cast<int>(n);
        } else if (a == "--clock") {
            if (!(v = need(i, a)) || !whole(*v, a, 0, kMaxClockSeconds, n)) return std::nullopt;
            cl.clock = n;
        } else if (a == "--script" || a == "--data-dir" || a == "--device" || a == "--os-version" ||
                   a == "--locale" || a == "--settings" || a == "--events-out" ||
                   a == "--requests-out" || a == "--sounds-out" || a == "--urls-out" ||
                   a == "--assets") {
            // The value is fetched once for the whole group, then `a` is compared again to find
            // its field. A flag added to the condition above but not below would swallow its value
            // silently.
            if (!(v = need(i, a))) return std::nullopt;
            if (a == "--script") cl.script = v;
            if (a == "--data-dir") cl.dataDir = v;
            if (a == "--device") cl.device = *v;
            if (a == "--os-version") cl.osVersion = v;
            if (a == "--locale") cl.locale = v;
            if (a == "--settings") cl.settings = v;
            if (a == "--events-out") cl.eventsOut = v;
            if (a == "--sounds-out") cl.soundsOut = v;
            if (a == "--urls-out") cl.urlsOut = v;
            if (a == "--requests-out") cl.requestsOut = v;
            if (a == "--assets") cl.assets = v;
        } else if (a == "--tool") {
            if (!(v = need(i, a))) return std::nullopt;
            cl.tool.push_back(*v);
            // Arguments run up to the next word that starts with "--": `--tool checkContent en
            // --headless` stores checkContent and en and leaves --headless to the loop. rfind from
            // position 0 tests the prefix alone, so a word such as "-x" still belongs to the tool.
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                cl.tool.push_back(argv[++i]);
        } else if (a == "--") {
            // Moves the outer loop's own counter to argc, which ends the parse; nothing after "--"
            // is read as an option, not even --help.
            for (++i; i < argc; ++i) cl.launchArgs.push_back(argv[i]);
        } else {
            error = "unknown option '" + a + "' (see --help)";
            return std::nullopt;
        }
    }
    return cl;
}

std::string usage(bool releaseBuild) {
    std::string u =
        std::string("usage: ") + (releaseBuild ? "kellaby" : "kellaby-dev") +
        " [options] [-- launch arguments]\n\n"
        "  (no options)             play in a window\n"
        "  --headless               no display: offscreen 640 x 1136 canvas, silent audio,\n"
        "                           a virtual clock moved only by the script\n"
        "  --script FILE|-          run script commands from FILE or standard input\n"
        "  --data-dir DIR           documents directory (default $XDG_DATA_HOME/kellaby)\n"
        "  --device NAME            iphone5 (default), iphone4, ipad, android, mac\n"
        "  --os-version TEXT        the platform version text the device reports\n"
        "  --locale CODE            the device's interface language (headless)\n"
        "  --clock EPOCH_SECONDS    the virtual wall clock at start\n"
        "  --settings FILE          build settings that override the shipped ones\n"
        "  --events-out FILE        every analytics event as <virtual ms>\\t<name>\n"
        "  --sounds-out FILE        every sound effect started as <virtual ms>\\t<name>\n"
        "  --urls-out FILE          every link opened\n"
        "  --requests-out FILE      every social request as <virtual ms>\\t<method> <path> "
        "<params>\n"
        "  --assets DIR             the asset directory (default: the source tree's)\n"
        "  --bench --frames N --warmup W   windowed busy-scene benchmark, prints RESULT\n"
        "  --bench --startup        exit right after the first frame is presented\n"
        "  --bench --script FILE    the windowed game plays FILE at a player's pace (each wait\n"
        "                           is frames of 1/60 s, drawn and presented); prints the\n"
        "                           p50, p99 and longest step, present included\n"
        "  --bench --still menu|question   the windowed game, left still on that screen;\n"
        "                           prints RESULT with its steps and frames when closed\n";
    // The parser is not told the build flavour, so this decides just what the help lists.
    if (!releaseBuild)
        u +=
            "  --tool NAME [ARGS...]    run a content tool (releaseCheck, checkContent LANG, ...)\n"
            "                           and write its report to DEBUG.txt in the documents "
            "directory\n";
    u += "\nScript commands:\n";
    u += scriptHelp();
    return u;
}

}  // namespace kb
