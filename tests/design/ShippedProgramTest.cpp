// Checks the program folder that ships beside the program: every mode is complete, every layout
// places its panels inside the page without overlap, and the files are the generator's output.
#include "DesignTestSupport.h"

#include "design/CountryList.h"
#include "design/LayoutFile.h"
#include "design/ModeSettings.h"
#include "design/ModeState.h"
#include "design/PreviousSet.h"
#include "support/Paths.h"
#include "support/PeerProcess.h"
#include "support/Python.h"

#include <QDirIterator>
#include <QProcess>
#include <QRect>

namespace {

using namespace design;

// Every test reads the resources/program folder under the source directory, so the checks apply to
// the files kept there.
const QString kProgram = testsupport::SourceDir() + "/resources/program";

struct ModeCase {
    const char* folder;
    int maxRight;   // width of the page box the layouts are made for
};

// All four modes use a page 1225 wide; this order need not match the order of the offered mode
// list.
const ModeCase kModes[] = {
    {"GridTied", 1225},
    {"Storage", 1225},
    {"Japan", 1225},
    {"SuperHero", 1225},
};

// Panel widths are fixed in the test: Group_UacProtection is 255 wide when VacProtectSet is 0 and
// 520 otherwise, and every other panel is 300.
int PanelWidth(int index, const ModeSettings& s)
{
    if (index == GroupPanelIndex(u"Group_UacProtection"))
        return s.VacProtectSet == 0 ? 255 : 520;
    return 300;
}

// Loads one layout the way the page switch shows it and checks the page's geometry.
void CheckLayout(const QString& path, const ModeSettings& s, int maxRight)
{
    SCOPED_TRACE(path.toStdString());
    PanelStates panels = InitialPanelStates();
    // The active-power panel's tag is set before loading, to 250 when ActiveSlopeShow is 1 and to
    // 200 otherwise, because a shown panel must end with its height equal to its tag.
    panels[GroupPanelIndex(u"Group_ActivePower")].tag = s.ActiveSlopeShow == 1 ? 250 : 200;
    ASSERT_EQ(LoadPageDesign(path, panels), 0);
    std::vector<std::pair<int, QRect>> shown;
    for (int i = 0; i < kLayoutSectionCount; ++i) {
        const PanelState& p = panels[i];
        // A panel at kCollapsedHeight is hidden and takes no room on the page.
        if (p.height == kCollapsedHeight)
            continue;
        ASSERT_EQ(p.height, p.tag) << GroupPanels()[i].name << " would not be shown";
        const QRect r(p.left, p.top, PanelWidth(i, s), p.height);
        EXPECT_GE(r.left(), 0) << GroupPanels()[i].name;
        EXPECT_GE(r.top(), 0) << GroupPanels()[i].name;
        EXPECT_LE(r.right(), maxRight) << GroupPanels()[i].name;
        // Each shown rectangle is checked against every earlier one, so an overlapping pair is
        // reported once.
        for (const auto& [j, other] : shown)
            EXPECT_FALSE(r.intersects(other)) << GroupPanels()[i].name << " overlaps " << GroupPanels()[j].name;
        shown.emplace_back(i, r);
    }
    EXPECT_GE(shown.size(), 3u);
}

TEST(ShippedProgram, EveryModeIsCompleteAndItsPagesAreOrderly)
{
    for (const ModeCase& m : kModes) {
        const QString folder = ModeFolderPath(kProgram, m.folder);
        ModeSettings s;
        // A settings file that fails to load stops the test, because the layout checks below use
        // its values.
        ASSERT_EQ(LoadMonitorSet(ModeSettingsPath(folder), s), 0) << m.folder;
        EXPECT_EQ(s.temperatureTitles[0], "Ambient");
        for (int n = 0; n < kPageCount; ++n)
            CheckLayout(LayoutPath(folder, n), s, m.maxRight);
        CountryList countries;
        LoadCountryList(folder, countries);
        // Each mode must bring its own country file; its first item is Default, and END must not
        // be among the items.
        EXPECT_FALSE(countries.UsesBuiltIn()) << m.folder;
        const QStringList items = CountryBoxItems(countries);
        EXPECT_EQ(items.first(), "Default");
        EXPECT_FALSE(items.contains("END")) << m.folder;
    }
    ModeSettings designer;
    // The factory layouts are checked with the super-user mode's settings and the same 1225 width.
    ASSERT_EQ(LoadMonitorSet(ModeSettingsPath(ModeFolderPath(kProgram, kSuperUserModeName)), designer), 0);
    for (int n = 0; n < kPageCount; ++n)
        CheckLayout(FactoryLayoutPath(kProgram, n), designer, 1225);
    // The factory-reload mode only needs its settings file to exist as a regular file.
    EXPECT_TRUE(QFileInfo(ModeSettingsPath(ModeFolderPath(kProgram, kFactoryReloadName))).isFile());
}

TEST(ShippedProgram, ModeListOffersTheModesAndTheFactoryReload)
{
    // The expected order is exact, with SuperUser-Init after the four mode folders.
    EXPECT_EQ(OfferedModeNames(kProgram),
              (QStringList{"GridTied", "Japan", "Storage", "SuperHero", "SuperUser-Init"}));
}

TEST(ShippedProgram, CountryCodesFollowTheBuiltInCodes)
{
    CountryList l;
    LoadCountryList(ModeFolderPath(kProgram, "GridTied"), l);
    const QStringList items = CountryBoxItems(l);
    ASSERT_GE(items.size(), 3);
    const int germany = items.indexOf("Germany LV");
    ASSERT_GE(germany, 0);
    // codes runs in step with the box items, so an item's index gives its code: Germany LV is 28
    // and Austria is 8.
    EXPECT_EQ(l.codes[germany], 28);
    EXPECT_EQ(l.codes[items.indexOf("Austria")], 8);
}

TEST(ShippedProgram, PreviousStateStartsWithTheDefaultRangeAndNoInverter)
{
    PreviousSet p;
    ASSERT_EQ(LoadPreviousSet(PreviousSetPath(kProgram), p), 0);
    EXPECT_EQ(p.startId, "1");
    EXPECT_EQ(p.endId, "32");
    EXPECT_EQ(p.languageIndex, 0);
    // No ID from 1 to kPreviousSetMaxId is marked found in the shipped file.
    for (int id = 1; id <= kPreviousSetMaxId; ++id)
        EXPECT_EQ(p.idFound[id], 0);
}

TEST(ShippedProgram, FilesAreTheGeneratorsOutput)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess gen;
    // The generator writes a complete program folder into the temporary directory given after
    // --out.
    gen.start(testsupport::kPython,
              {testsupport::SourceDir() + "/resources/gen_program.py", QStringLiteral("--out"), out.path()});
    ASSERT_TRUE(gen.waitForFinished(testsupport::kEndMs));
    // If the generator fails, its error output is printed with the assertion.
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
    QStringList generated, shipped;
    for (QDirIterator it(out.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        generated << QDir(out.path()).relativeFilePath(it.next());
    for (QDirIterator it(kProgram, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        shipped << QDir(kProgram).relativeFilePath(it.next());
    // Both lists hold sorted relative paths, so a file present on one side only fails here, before
    // any content is compared.
    generated.sort();
    shipped.sort();
    EXPECT_EQ(generated, shipped);
    for (const QString& f : generated)
        EXPECT_EQ(designtest::ReadAll(out.filePath(f)), designtest::ReadAll(QDir(kProgram).filePath(f))) << f.toStdString();
}

} // namespace
