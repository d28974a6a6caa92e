// The row splitter of the register list and the upload file, reading such a file line by line,
// and the writers that put a line into a file whole or not at all.
#include "support/FileBytes.h"
#include "files/FileText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using files::SplitDelimited;

TEST(SplitDelimited, FollowsTheStringListRules)
{
    const struct {
        const char* row;
        QStringList fields;
    } cases[] = {
        {"Name,Address,Default\n", {"Name", "Address", "Default"}},
        // A blank splits an unquoted field; quotes keep blanks and commas.
        {"Grid Voltage,1024,230\n", {"Grid", "Voltage", "1024", "230"}},
        {"\"Grid Voltage\",1024,230\n", {"Grid Voltage", "1024", "230"}},
        {"\"a,b\"\"c\",x", {"a,b\"c", "x"}},
        {"\"never closed, still one", {"never closed, still one"}},
        // Two commas give an empty field; a last comma adds one only as the very last character.
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b", ""}},
        {"a,b,\n", {"a", "b"}},
        {"Limit,0x0400,x\r\n", {"Limit", "0x0400", "x"}},
        // Leading and trailing blanks and tabs around the separators are passed over.
        {"  \t a , b ,c", {"a", "b", "c"}},
        {"OnlyName\n", {"OnlyName"}},
        {"", {}},
        {"   \t\n", {}},
        {"\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDelimited(QString::fromUtf8(c.row)), c.fields) << c.row;
}

// Every line is one row, however long: a spreadsheet row of 263 bytes is not cut into a row of
// 255 bytes and a row of its tail, whose fields would name a register and a value of their own.
TEST(ReadRows, DropsCarriageReturnsAndReadsEachLineWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.csv");
    const QByteArray longLine = "Vac_High_Off,33552,2645," + QByteArray(231, '0') + ",229,299";
    ASSERT_EQ(longLine.size(), 263);
    testsupport::LayFile(path, "a,1,2\r\n" + longLine + "\r\n" + QByteArray(300, 'y') + "\n" + QByteArray(4000, 'z') + "\n" +
                                   "\xE4,9,1\r\n\r\n" + QByteArray(254, 'a') + "\xC3\xA9" + "b\nlast\r");
    std::vector<QString> rows;
    ASSERT_TRUE(files::ReadRows(path, rows));
    const std::vector<QString> expected = {
        "a,1,2\n",
        QString::fromLatin1(longLine) + "\n",
        QString(300, 'y') + "\n",
        QString(4000, 'z') + "\n",
        QString::fromUtf8("\xC3\xA4,9,1\n"),   // not UTF-8: read as Latin-1
        "\n",
        QString(254, 'a') + QString::fromUtf8("\xC3\xA9" "b\n"),
        "last",
    };
    EXPECT_EQ(rows, expected);
    // The long line's fields are its own three and the rest, never a row of "229,299".
    const QStringList fields = files::SplitDelimited(rows[1]);
    ASSERT_GE(fields.size(), 3);
    EXPECT_EQ(fields.mid(0, 3), (QStringList{"Vac_High_Off", "33552", "2645"}));

    // A file ending in a lone CR gives no empty row for it.
    testsupport::LayFile(path, "a,1,2\n\r");
    ASSERT_TRUE(files::ReadRows(path, rows));
    EXPECT_EQ(rows, std::vector<QString>{"a,1,2\n"});

    EXPECT_FALSE(files::ReadRows(dir.filePath("missing.csv"), rows));
    EXPECT_TRUE(rows.empty());
}

TEST(FileWriters, NeverEmptyAnEarlierFileNorLeaveHalfALine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.csv");
    EXPECT_FALSE(files::AppendWhole(path, "x\r\n")) << "appending must not create the file";
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(files::WriteNewFile(path, "title\r\n"));
    EXPECT_FALSE(files::WriteNewFile(path, "other\r\n"));
    ASSERT_TRUE(files::AppendWhole(path, "one\r\n"));
    EXPECT_EQ(testsupport::FileBytes(path), "title\r\none\r\n");

    // A folder that cannot take files (a plain file stands in the folder's place, which holds
    // for root as well): refused, nothing made.
    const QString notAFolder = dir.filePath("notafolder");
    testsupport::LayFile(notAFolder, "keep");
    EXPECT_FALSE(files::WriteNewFile(notAFolder + "/new.csv", "title\r\n"));
    EXPECT_FALSE(files::AppendWhole(notAFolder + "/new.csv", "x\r\n"));
    EXPECT_EQ(testsupport::FileBytes(notAFolder), "keep");
}

// A full disk: /dev/full takes the open and refuses every byte.
TEST(FileWriters, AFullDiskIsAFailure)
{
    ASSERT_TRUE(QFile::exists("/dev/full")) << "needs /dev/full";
    EXPECT_FALSE(files::AppendWhole("/dev/full", QByteArray(100000, 'x')));
}

} // namespace
