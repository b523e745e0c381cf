/*
 * Turns the argument list into one Options value, or prints the usage and ends the process with
 * status 2. The loop in parse takes the arguments from left to right, passing the pointer motions
 * to parseMotion and storing the others itself. A check on one value is made as it is read; checks
 * between options wait until the loop is over, so the order on the command line does not matter to
 * them.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Does not return, so a caller can stop at a failed check without a return of its own.
[[noreturn]] void usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [--window ID | --next-window [--min-size W,H]] [--pointer X,Y] [--ready]\n"
                 "          [--click X,Y | --key NAME] [--settle MS | --rest MS | --no-rest]\n"
                 "          [--hold MS] [--double-click MS] [--click-on-map]\n"
                 "          [--pre-click X,Y[,QUIET]]... [--on-change]\n"
                 "          [--keys NAME[,NAME]...] [--keys-every MS]\n"
                 "          [--sweep X,Y0,Y1,PX,MS] [--jitter X,Y,MS,EVERY]\n"
                 "          [--scan X,Y0,Y1,PX,REST,MS[,STEPS,EVERY]] [--leave X,Y] [--caret]\n"
                 "          [--need-change] [--quiet MS] [--min MS] [--max MS]\n"
                 "          [--map-timeout MS] [--keep all|last|none] [--out DIR]\n",
                 program);
    std::exit(2);
}

// Keeps empty parts: "Tab,,Return" gives three, the middle one empty, and an empty list gives a
// single empty part.
std::vector<std::string> split(const std::string &list)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        // At the last part comma is npos; npos - from still exceeds what is left, and substr cuts
        // it to the end of the list.
        parts.push_back(list.substr(from, comma - from));
        if (comma == std::string::npos)
            return parts;
        from = comma + 1;
    }
}

// The motions before the action: --sweep, --jitter, --scan, --leave. False
// for an option that is none of them.
bool parseMotion(Options &o, const std::string &a, const char *value, const char *program)
{
    if (a == "--sweep") {
        // sscanf stores straight into o and returns how many numbers it read, so a list cut short
        // shows as a count below 5.
        if (std::sscanf(value, "%d,%d,%d,%d,%ld", &o.sweepX, &o.sweepY0, &o.sweepY1, &o.sweepStep, &o.sweepMs) != 5
            || o.sweepStep <= 0 || o.sweepMs < 0)
            usage(program);
        o.sweep = true;
    } else if (a == "--jitter") {
        if (std::sscanf(value, "%d,%d,%ld,%ld", &o.jitterX, &o.jitterY, &o.jitterMs, &o.jitterEvery) != 4
            || o.jitterMs < 0 || o.jitterEvery <= 0)
            usage(program);
        o.jitter = true;
    } else if (a == "--scan") {
        // Six numbers or eight: "10,0,200,40,150,3000" gives 6 and leaves scanSteps and scanEvery
        // as they were, 1 and 0 by default. Seven is refused, as STEPS needs its EVERY.
        const int n = std::sscanf(value, "%d,%d,%d,%d,%ld,%ld,%d,%ld", &o.scanX, &o.scanY0, &o.scanY1, &o.scanStep,
                                  &o.scanRestMs, &o.scanMs, &o.scanSteps, &o.scanEvery);
        if ((n != 6 && n != 8) || o.scanStep <= 0 || o.scanRestMs < 0 || o.scanMs < 0 || o.scanSteps <= 0
            || o.scanEvery < 0 || o.scanY0 == o.scanY1)
            usage(program);
        o.scan = true;
    } else if (a == "--leave") {
        if (std::sscanf(value, "%d,%d", &o.leaveX, &o.leaveY) != 2)
            usage(program);
        o.leave = true;
    } else {
        return false;
    }
    return true;
}

// Lets parse know that a value follows before it takes one. Keep the names in step with
// parseMotion, whose result parse ignores: a name only here would have its value swallowed in
// silence, a name only there would end in the usage.
bool isMotion(const std::string &a)
{
    return a == "--sweep" || a == "--jitter" || a == "--scan" || a == "--leave";
}

} // namespace

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves the loop's own i on to the value, so call it just once per option. A leading dash
        // is no obstacle: "--click -5,10" reads "-5,10" as the value.
        const auto value = [&]() -> const char * {
            if (i + 1 >= argc)
                usage(argv[0]);
            return argv[++i];
        };
        if (isMotion(a))
            parseMotion(o, a, value(), argv[0]);
        else if (a == "--window")
            o.window = std::strtoul(value(), nullptr, 0);
        else if (a == "--next-window")
            o.nextWindow = true;
        else if (a == "--min-size") {
            if (std::sscanf(value(), "%d,%d", &o.minWidth, &o.minHeight) != 2)
                usage(argv[0]);
        } else if (a == "--ready")
            o.ready = true;
        else if (a == "--click") {
            if (std::sscanf(value(), "%d,%d", &o.clickX, &o.clickY) != 2)
                usage(argv[0]);
            o.click = true;
        } else if (a == "--key")
            o.key = value();
        else if (a == "--pointer") {
            if (std::sscanf(value(), "%d,%d", &o.parkX, &o.parkY) != 2)
                usage(argv[0]);
            o.park = true;
        } else if (a == "--settle")
            o.settleMs = std::atol(value());
        else if (a == "--rest")
            o.restMs = std::atol(value());
        else if (a == "--no-rest")
            o.noRest = true;
        else if (a == "--hold") {
            o.holdMs = std::atol(value());
            // In holdMs a negative number means that no hold was asked for, so one cannot be
            // given.
            if (o.holdMs < 0)
                usage(argv[0]);
        } else if (a == "--double-click")
            o.doubleClickMs = std::atol(value());
        else if (a == "--click-on-map")
            o.clickOnMap = true;
        else if (a == "--pre-click") {
            PreClick c;
            // QUIET may be left out: "40,60" reads two numbers and quietMs stays 0, since c is new
            // for each option.
            if (std::sscanf(value(), "%d,%d,%ld", &c.x, &c.y, &c.quietMs) < 2)
                usage(argv[0]);
            o.preClicks.push_back(c);
        } else if (a == "--on-change")
            o.onChange = true;
        else if (a == "--keys")
            o.keys = split(value());
        else if (a == "--keys-every") {
            o.keysEveryMs = std::atol(value());
            if (o.keysEveryMs < 0)
                usage(argv[0]);
        } else if (a == "--caret")
            o.caret = true;
        else if (a == "--need-change")
            o.needChange = true;
        else if (a == "--quiet")
            o.quietMs = std::atol(value());
        else if (a == "--min")
            o.minMs = std::atol(value());
        else if (a == "--max")
            o.maxMs = std::atol(value());
        else if (a == "--map-timeout")
            o.mapTimeoutMs = std::atol(value());
        else if (a == "--keep")
            o.keep = value();
        else if (a == "--out")
            o.out = value();
        else
            usage(argv[0]);
    }
    // Exactly one of the two must be given: the sides are equal when both are there and when
    // neither is. A window of 0, which strtoul also returns for text with no number, counts as not
    // given.
    if ((o.window == 0) == !o.nextWindow)
        usage(argv[0]);
    // Recorder::take compares only with "all" and "none" and treats any other word as "last", so a
    // misspelt one has to stop here.
    if (o.keep != "all" && o.keep != "last" && o.keep != "none")
        usage(argv[0]);
    // One action at most; the ways of timing it exclude each other.
    if ((o.click && !o.key.empty()) || int(o.restMs >= 0) + int(o.noRest) + int(o.onChange) > 1)
        usage(argv[0]);
    // --click-on-map needs a click to make and a new window to watch; --on-change needs a click
    // and at least one pre-click to compare frames with.
    if ((o.clickOnMap && (!o.click || !o.nextWindow)) || (o.onChange && (!o.click || o.preClicks.empty())))
        usage(argv[0]);
    if (o.holdMs >= 0 && (!o.click || o.doubleClickMs >= 0))
        usage(argv[0]);
    return o;
}
