// The duplicate rule on Linux, whose file systems compare names byte for byte: only the very
// same path is a duplicate.
#include <gtest/gtest.h>

#include "list/ListRules.h"

using namespace dravello;

namespace {

TEST(DuplicateRule, OnlyTheSamePathCodeUnitByCodeUnitIsListed) {
    const QStringList listed{QStringLiteral("/d/a.doc"), QStringLiteral("/资料/报告.docx")};
    const struct {
        const char* path;
        bool listed;
    } cases[] = {
        {"/d/a.doc", true},   {"/资料/报告.docx", true},  {"/d/A.doc", false},
        {"/d//a.doc", false}, {"/d/./a.doc", false},      {"\\d\\a.doc", false},
        {"/d/a.doc/", false}, {"/资料/报告.DOCX", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPathListed(listed, QString::fromUtf8(c.path)), c.listed) << c.path;
}

}  // namespace
