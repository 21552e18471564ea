/*
 * Turns the argument list of velm-diff into one DiffOptions and builds the help text. The parser
 * walks the arguments once, from left to right, and stops at the first --help, --version or error,
 * so nothing after that point is looked at. Rewrites to switch off are gathered as a row mask
 * during the walk and become part of the settings only at its end, when the level is known.
 * Nothing is printed here: an error goes back to the caller as a request kind with its message.
 */
#include "diff/options.h"

#include "rules/rule_names.h"

#include <string_view>

namespace {

// Ends with the heading of the list of names, which diffHelpText appends, so that heading must
// stay last.
constexpr char HELP_TEXT[] =
    "Usage: velm-diff [-O1 | -O2] [-fno-NAME]... [-fcalling-convention]\n"
    "                 [--color[=WHEN]] INPUT\n"
    "Show what velm would change in the assembly file INPUT, as a unified diff with\n"
    "one hunk per rewrite, named in its hunk header with the bytes it saves. A\n"
    "summary of the rewrites and velm's totals comes first. No file is written.\n"
    "\n"
    "  -O1             velm's default rewrites (the default)\n"
    "  -O2             the rewrites of velm -O2\n"
    "  -fno-NAME       without the rewrite NAME: its name in the hunk headers, in\n"
    "                  lower case, with '-' for the blanks and punctuation (list\n"
    "                  below)\n"
    "  -fcalling-convention\n"
    "                  let -O2 assume the compiler's calling convention, as velm\n"
    "                  does with this option: register 9 and the status bits are\n"
    "                  not read after a return (B *11, RT) or across a call\n"
    "                  (BL @routine), and a routine reads nothing on the stack\n"
    "                  above its arguments, nor register 8 unless the caller set\n"
    "                  it for the call; a store whose value calls a routine is\n"
    "                  then written directly to its slot. Only for code that\n"
    "                  keeps to it, as a hand-written routine may not\n"
    "  --color[=WHEN]  colour removed, added and header lines; WHEN is never,\n"
    "                  always or auto (the default for --color alone: only on a\n"
    "                  terminal)\n"
    "  --help          print this help and exit\n"
    "  --version       print the version and the license and exit\n"
    "\n"
    "Apply the diff with 'patch' to a copy of INPUT with LF line ends.\n"
    "Exit status: 0 if velm changes nothing, 1 if it changes something, 2 if in\n"
    "trouble.\n"
    "\n"
    "The rewrites of -O2, by NAME:\n";

constexpr std::string_view COLOR_OPTION = "--color";

// Sets `options` to a usage error with the message `problem`.
DiffOptions& badUsage(DiffOptions& options, std::string problem) {
    // What was read before the error stays in `options`, so a caller must look at `request` before
    // it uses any other field.
    options.request = Request::BAD_USAGE;
    options.problem = std::move(problem);
    return options;
}

// Reads the WHEN of "--color=WHEN"; false for any other word.
bool parseColorWhen(std::string_view word, ColorWhen& when) {
    // The comparison is exact, case included: "Always" or an empty word is refused, and `when`
    // then keeps its value.
    if (word == "never")
        when = ColorWhen::NEVER;
    else if (word == "always")
        when = ColorWhen::ALWAYS;
    else if (word == "auto")
        when = ColorWhen::AUTO;
    else
        return false;
    return true;
}

} // namespace

std::string diffHelpText() {
    return HELP_TEXT + optionNameList("  ", "\n");
}

DiffOptions parseDiffOptions(int argc, char** argv) {
    DiffOptions options;
    RowMask turnedOff = 0; // rows of O2_RULES
    int inputs = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The size test comes before arg[0], so an empty argument, like a lone "-", is taken as an
        // operand.
        bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (isOption && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!isOption) {
            // The second operand ends the parse at once, so `input` is set at most once.
            if (++inputs == 2)
                return badUsage(options, "extra operand '" + std::string(arg) + "'");
            options.input = argv[i];
            continue;
        }
        if (arg == "--help") {
            options.request = Request::HELP;
            return options;
        }
        if (arg == "--version") {
            options.request = Request::VERSION;
            return options;
        }
        if (arg == "-O1" || arg == "-O2") {
            options.rules.level = arg == "-O2" ? Level::O2 : Level::DEFAULT;
            continue;
        }
        if (arg == CALLING_CONVENTION_OPTION) {
            options.rules.callingConvention = true;
            continue;
        }
        if (arg.starts_with(TURN_OFF_OPTION)) {
            std::string_view name = arg.substr(TURN_OFF_OPTION.size());
            RowMask rows = rowsNamed(name);
            if (rows == 0)
                return badUsage(options, "unknown rewrite '" + std::string(name) + "' in '" +
                                             std::string(arg) + "'");
            // Rows add up over repeated options; no later option takes one back.
            turnedOff |= rows;
            continue;
        }
        if (arg == COLOR_OPTION) {
            options.color = ColorWhen::AUTO;
            continue;
        }
        // The bare "--color" was handled above, so `arg` is longer than COLOR_OPTION here and the
        // index is in range. For "--colors" the character found is 's', so the argument falls
        // through to the unrecognized options.
        if (arg.starts_with(COLOR_OPTION) && arg[COLOR_OPTION.size()] == '=') {
            // For "--color=" this is an empty word, which parseColorWhen refuses.
            std::string_view when = arg.substr(COLOR_OPTION.size() + 1);
            if (!parseColorWhen(when, options.color))
                return badUsage(options, "invalid argument '" + std::string(when) +
                                             "' for '--color' (never, always or auto)");
            continue;
        }
        return badUsage(options, "unrecognized option '" + std::string(arg) + "'");
    }
    if (inputs == 0)
        return badUsage(options, "missing operand");
    // The mask must wait for the end of the loop: in "-fno-NAME -O2" the level is read only after
    // the name. `turnedOff` counts rows of O2_RULES at either level, while `disabled` is applied
    // to the rows of the chosen level's own table.
    options.rules.disabled = levelRowsNamedAs(options.rules.level, turnedOff);
    return options;
}
