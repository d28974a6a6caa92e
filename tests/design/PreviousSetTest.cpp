/*
 * Checks how LoadPreviousSet and SavePreviousSet handle the remembered search range, language
 * index and per-ID found marks with their baud codes, using files that WriteAll puts in the
 * fixture's folder. Load returns 0 for a file it read and 1 for a missing one. Save returns 0, or
 * 2 with one write-error message added to the fixture's dialogs list.
 */
#include "DesignTestSupport.h"

#include "design/PreviousSet.h"
#include "vcl/FileWrite.h"

#include <QDir>
#include <QFile>

namespace {

using namespace design;
using designtest::ReadAll;
using designtest::WriteAll;

class PreviousSetFile : public designtest::DesignTest {};

TEST_F(PreviousSetFile, FoundIdsComeBackWithTheirCodesAndOutOfRangeCodesAreNotFound)
{
    const QString path = Path("profile/PreviousSet.RQX");
    WriteAll(path, "[Search]\nStartID=3x\nEndID=40\n[Language]\nSet=1\n[InvExist]\n"
                   "ID7=2\nID200=3\nID8=-1\nID9=0\nID10=4\nID11=x\nID12=32\nID253=1\nID254=2\n");
    PreviousSet p;
    // A found entry that is absent from the file must be cleared by the load, not left over.
    p.idFound[50] = 50;
    p.idBaudCode[50] = 2;
    ASSERT_EQ(LoadPreviousSet(path, p), 0);
    EXPECT_EQ(p.startId, "3x");   // any text, unchanged
    EXPECT_EQ(p.endId, "40");
    EXPECT_EQ(p.languageIndex, 1);
    // Only codes 1 to 3 on IDs up to 253 count as found; -1, 0, 4, 32, text and ID254 all read as
    // not found.
    for (int id = 1; id <= 255; ++id) {
        const int code = id == 7 ? 2 : id == 200 ? 3 : id == 253 ? 1 : 0;
        EXPECT_EQ(p.idBaudCode[id], code) << id;
        // A found ID holds its own number in idFound, so idFound[7] is 7.
        EXPECT_EQ(p.idFound[id], code ? id : 0) << id;
    }
}

TEST_F(PreviousSetFile, LanguageOutsideTheThreeIsEnglish)
{
    const QString path = Path("PreviousSet.RQX");
    // Only 0, 1 and 2 are kept; starting from 2 shows that each of these values resets the choice
    // rather than leaving the old one.
    for (const char* value : {"5", "-1", "3", "abc", ""}) {
        WriteAll(path, QByteArray("[Language]\nSet=") + value + "\n");
        PreviousSet p;
        p.languageIndex = 2;
        ASSERT_EQ(LoadPreviousSet(path, p), 0);
        EXPECT_EQ(p.languageIndex, 0) << value;
    }
}

TEST_F(PreviousSetFile, SaveToEmptyFileWritesSectionsInOrderAndRoundTrips)
{
    const QString path = Path("PreviousSet.RQX");
    WriteAll(path, "");
    PreviousSet p;
    p.startId = "1";
    p.endId = "32";
    p.languageIndex = 2;
    p.idFound[7] = 7;   p.idBaudCode[7] = 2;
    p.idFound[200] = 200; p.idBaudCode[200] = 3;
    // The found mark decides what is written, so ID9 is saved as 0 despite its code.
    p.idBaudCode[9] = 3;            // code without the found mark is not stored
    p.idFound[254] = 254; p.idBaudCode[254] = 1;   // beyond the file's keys
    ASSERT_EQ(SavePreviousSet(path, p), 0);
    const QByteArray text = ReadAll(path);
    // Sections come out as Language, Search, InvExist, and every ID from 1 to 253 gets a line, 0
    // when not found.
    EXPECT_TRUE(text.startsWith("[Language]\nSet=2\n[Search]\nStartID=1\nEndID=32\n[InvExist]\nID1=0\n"));
    EXPECT_TRUE(text.endsWith("ID252=0\nID253=0\n"));
    EXPECT_TRUE(text.contains("\nID7=2\n"));
    EXPECT_TRUE(text.contains("\nID9=0\n"));
    EXPECT_FALSE(text.contains("ID254"));

    PreviousSet back;
    ASSERT_EQ(LoadPreviousSet(path, back), 0);
    EXPECT_EQ(back.startId, p.startId);
    EXPECT_EQ(back.endId, p.endId);
    EXPECT_EQ(back.languageIndex, 2);
    for (int id = 1; id <= kPreviousSetMaxId; ++id) {
        EXPECT_EQ(back.idFound[id], id == 7 || id == 200 ? id : 0) << id;
        EXPECT_EQ(back.idBaudCode[id], id == 7 ? 2 : id == 200 ? 3 : 0) << id;
    }
    // A second save changes nothing.
    ASSERT_EQ(SavePreviousSet(path, back), 0);
    EXPECT_EQ(ReadAll(path), text);
}

// A missing file reads as nothing and is made afresh by the next save, so that what it keeps (a
// language choice above all) outlives the run; where it cannot be made, the save says why.
TEST_F(PreviousSetFile, MissingFileIsNotReadAndIsMadeAfreshBySave)
{
    QDir(Path("")).mkpath("profile");
    const QString path = Path("profile/PreviousSet.RQX");
    PreviousSet p;
    p.startId = "1";
    p.languageIndex = 1;
    // Loading a missing file returns 1 and leaves every field as it was.
    EXPECT_EQ(LoadPreviousSet(path, p), 1);
    EXPECT_EQ(p.startId, "1");
    EXPECT_EQ(p.languageIndex, 1);
    EXPECT_EQ(SavePreviousSet(path, p), 0);
    // A successful save records no message, so the two checked at the end come only from the
    // failed saves.
    EXPECT_TRUE(dialogs.shown.isEmpty());
    PreviousSet back;
    ASSERT_EQ(LoadPreviousSet(path, back), 0);
    EXPECT_EQ(back.languageIndex, 1);
    EXPECT_EQ(back.startId, "1");

    // No folder to make it in, or a folder in its place: named, nothing made.
    const QString nowhere = Path("gone/PreviousSet.RQX");
    EXPECT_EQ(SavePreviousSet(nowhere, p), 2);
    EXPECT_FALSE(QFile::exists(nowhere));
    const QString folder = Path("profile/Folder.RQX");
    QDir().mkpath(folder);
    EXPECT_EQ(SavePreviousSet(folder, p), 2);
    // Each failed save adds one FileWriteError naming the path and the system's reason, in the
    // order the saves were made.
    EXPECT_EQ(dialogs.shown, (QStringList{vcl::FileWriteError(nowhere, "No such file or directory"),
                                          vcl::FileWriteError(folder, "not a regular file")}));
}

} // namespace
