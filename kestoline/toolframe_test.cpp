#include "toolframe.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing.h"

namespace {

TEST(OptionSyntax, OptionsStartWithSlashOrDash) {
    EXPECT_TRUE(IsOption("/f"));
    EXPECT_TRUE(IsOption("-"));
    EXPECT_FALSE(IsOption(""));
    EXPECT_FALSE(IsOption("f/"));
    EXPECT_EQ(OptionLetter('f'), 'F');
    EXPECT_EQ(OptionLetter('?'), '?');
    EXPECT_EQ(OptionLetter('\xe9'), '\xe9');
}

TEST(ToolReport, ErrorPairAndFinish) {
    std::istringstream in("");
    std::ostringstream out, err;
    {
        Tool tool("DEMO", in, out, err);
        EXPECT_EQ(tool.Fail("Bad thing."), 1);
        EXPECT_EQ(tool.NoSuchField("x"), 1);
        EXPECT_EQ(tool.Finish(), 0);
    }
    EXPECT_EQ(err.str(), Crlf("Bad thing.\nType \"DEMO /?\" for help.\n"
                              "Field name \"x\" does not exist.\nType \"DEMO /?\" for help.\n"));
}

TEST(ToolReport, FinishReportsWriteFailure) {
    std::istringstream in("a\nb\n");
    FailingBuf failing;
    std::ostream out(&failing);
    std::ostringstream err;
    Tool tool("DEMO", in, out, err);
    tool.output.Put("data\n");
    EXPECT_EQ(tool.Finish(), 1);
    EXPECT_EQ(err.str(), "Can't write to standard output.\r\n");
}

TEST(ToolReport, ReadingStopsOnceOutputFailed) {
    std::string input;
    for (int i = 0; i < 100000; ++i) input += "line\n";
    std::istringstream in(input);
    FailingBuf failing;
    std::ostream out(&failing);
    std::ostringstream err;
    Tool tool("DEMO", in, out, err);
    KestoLine line;
    int lines = 0;
    while (tool.ReadLine(line)) {
        line.Write(tool.output);
        ++lines;
    }
    EXPECT_LT(lines, 100000);
    EXPECT_EQ(tool.Finish(), 1);
}

TEST(ToolLifetime, IdentifierListDoesNotOutliveRun) {
    std::istringstream in;
    std::ostringstream out, err;
    {
        Tool tool("DEMO", in, out, err);
        FieldIdentifier stale("gone");
    }
    Tool tool("DEMO", in, out, err);
    KestoLine never;
    EXPECT_EQ(FieldIdentifier::ResolveAllNames(&never), nullptr);
}

}  // namespace
