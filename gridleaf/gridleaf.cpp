/*
 * Turns tab-delimited standard input into HTML tables as the command-line options direct. Run
 * reads the options through Tool::Start, which calls TakeOptionLetter for each letter, then loads
 * a template if /T names one. It then builds Pages and a FrameJoiner that feeds it. Rows are made
 * by FrameFilter, either on shared blocks across threads or on the whole input on this thread.
 * Either way, every frame passes through the joiner to the pages. The joiner is finished before
 * the pages, and the first nonzero status ends the run.
 */
#include "gridleaf.h"

#include <memory>
#include <string>

#include "inblocks.h"
#include "joiner.h"
#include "pages.h"
#include "table.h"

namespace {

void WriteHelp(Tool& tool) {
    tool.HelpTitle("GRIDLEAF, Tab Delimited File to HTML Table Converter, Version 1.04");
    tool.Help({
        "Input comes from standard input, and output goes to standard output.",
        "",
        "Usage:  GRIDLEAF [/A] [/D] [/F] [/Jfield] [/M] [/Nfield] [/Obasename] [/Rrows]",
        "                 [/Ttempfile]",
        "",
        " /Aalign      Vertical row alignment:  align is TOP, BOTTOM, or MIDDLE.",
        " /D           Don't include <TABLE> </TABLE> tags or heading in the output.",
        " /F           The first line of the input contains a list of field names, and",
        "              should appear as a heading in the table.",
        " /Jfield      Join consecutive occurences of the same value in \"field\".",
        " /M           The input file contains HTML tags.",
        " /Nfield      Use \"field\" as an anchor name field (must not contain \"<>#).",
        " /Obasename   Send output to one or more files, one file per table.  The files",
        "              are named \"basename#.htm\", where # is a number from 1 to n.",
        " /Rrows       Print no more than \"rows\" per table (\"rows\" is a number).",
        " /Ttempfile   Name of the template file.  Type \"GRIDLEAF /I\" for more info.",
        "",
    });
    tool.HelpLimits();
}

// Run gives this screen to the tool as its other screen, tied to fTemplateHelp, which /I sets.
void WriteTemplateHelp(Tool& tool) {
    tool.Help({
        "TEMPLATE FILES:",
        "",
        "A template file is an HTML file that contains everthing that should appear in",
        "the generated output file(s) except for the automatically generated table.",
        "",
        "The following strings have special meanings in a template file:",
        "",
        " %TABLE%    Inserts the automatically generated table in place of the line that",
        "            contains the \"%TABLE%\" string.  This string should only appear",
        "            once in a template file.",
        "",
        " %DATE%     Inserts the current date and time in place of the \"%DATE%\" string.",
        "",
        " %PAGE%     Inserts the current page number in place of the \"%PAGE%\" string.",
        "",
        "Case is significant in the above strings.",
    });
}

// The value is whatever follows the slash and the letter, so for "/R20" pValue is "20" and for
// "/D" it is empty. A letter not listed returns false, and the caller deals with it.
bool TakeOptionLetter(Options& options, char letter, const std::string& arg) {
    const char* pValue = arg.c_str() + 2;
    switch (letter) {
        case 'A':
            options.row.fAlign = true;
            options.row.align = pValue;
            return true;
        case 'D':
            options.fNoTable = true;
            return true;
        case 'I':
            options.fTemplateHelp = true;
            return true;
        case 'J':
            options.joinField = pValue;
            return true;
        case 'M':
            options.row.fMarkup = true;
            return true;
        case 'N':
            options.anchorField = pValue;
            return true;
        case 'O':
            options.fOutput = true;
            options.baseName = pValue;
            return true;
        case 'R':
            options.rowLimit = ConvertNumber(pValue);
            return true;
        case 'T':
            options.fTemplate = true;
            options.templateName = pValue;
            return true;
        default:
            return false;
    }
}

// pFixedTime goes to Pages unchanged and may be null.
int Run(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err, const std::tm* pFixedTime) {
    Tool tool("GRIDLEAF", in, out, err);
    Options options(tool.fields);
    ProgramStart start;
    start.variant = OptionVariant::kFirstLetter;
    start.titleStep = TitleStep::kRead;  // the title line heads every table
    // The size_t argument is unused, since every letter here takes its value from its own
    // argument.
    start.onLetter = [&](char letter, const std::string& arg, size_t&) {
        return TakeOptionLetter(options, letter, arg);
    };
    // Gridleaf takes no positional arguments, so any one fails the run with its text quoted.
    start.onPositional = [&](size_t& i) { return tool.Fail("Invalid parameter \"" + args[i] + "\"."); };
    start.writeHelp = WriteHelp;
    start.pOtherScreen = &options.fTemplateHelp;
    start.writeOtherScreen = WriteTemplateHelp;
    // A status here means the run ends now, after help or an error; an empty result lets it go on.
    if (auto status = tool.Start(args, start)) return *status;
    // These row settings are copied only after Start, because the options are filled in while
    // Start reads the arguments.
    options.row.anchorField = options.anchorField;
    // Escaping and markup searches use the same scan form that the input reader chose.
    options.row.pEscape = tool.input.Scan().pEscape;
    options.row.pMarkup = tool.input.Scan().pMarkup;
    const int join = options.joinField;

    std::unique_ptr<Template> pTemplate;
    // Each load result maps to its own message, and only kRead goes on with the template held by
    // pTemplate.
    if (options.fTemplate) {
        pTemplate = std::make_unique<Template>();
        switch (pTemplate->Load(options.templateName)) {
            case Template::Result::kCantOpen:
                return tool.Fail("Can't open template file \"" + options.templateName + "\".");
            case Template::Result::kCantRead:
                return tool.CantReadFile(options.templateName);
            case Template::Result::kRead:
                break;
        }
    }

    // The title line that Start read is handed to Pages, which heads every table with it.
    Pages pages(tool, options, pTemplate.get(), start.titleLine, pFixedTime);
    // Rows are made a block at a time, tables, joins and pages on this thread.
    // A large input is shared between the processors; with /O the pages go to
    // files, and a pipe on standard output does not count.
    FrameJoiner joiner(pages, join);
    const BlockDelivery deliver = [&joiner](const char* pBytes, size_t size) { return joiner.Take(pBytes, size); };
    // A frame body of zero in the plan stands for the default kFrameBody.
    const size_t frameBody = tool.plan.frameBody ? tool.plan.frameBody : kFrameBody;
    const BlockPlan sharing = tool.SharingPlan(BlockPlan(), !options.fOutput);
    if (SharesBlocks(tool.input, sharing)) {
        RunInBlocks(
            tool.input, kPieceLength,
            [&] {
                // Each worker gets its own FrameFilter; the shared_ptr keeps it alive inside each
                // copy of the BlockWork.
                auto pFilter = std::make_shared<FrameFilter>(pages.Rows(), join, frameBody);
                return BlockWork([pFilter](TextReader& block, TextWriter& rows) { return pFilter->Run(block, rows); });
            },
            sharing, deliver, tool.output.Ending());
    } else {
        // The whole input one block, each frame joined as soon as it ends.
        TextWriter frames;
        frames.SetLineEnding(tool.output.Ending());
        // Passing &deliver makes the filter hand each frame to the joiner as soon as it ends, not
        // only at the end.
        RunAlone(tool.input,
                 [&] { return FrameFilter(pages.Rows(), join, frameBody, &deliver).Run(tool.input, frames); });
    }
    // The joiner finishes first, so its last frames reach the pages before they close; a failure
    // here skips pages.Finish.
    if (int status = joiner.Finish()) return status;
    return pages.Finish();
}

}  // namespace

// Without a fixed time, Pages is given a null time pointer.
int RunGridleaf(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    return Run(args, in, out, err, nullptr);
}

// The given local time is passed through to Pages in place of a null pointer.
int RunGridleaf(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err,
                const std::tm& localTime) {
    return Run(args, in, out, err, &localTime);
}
