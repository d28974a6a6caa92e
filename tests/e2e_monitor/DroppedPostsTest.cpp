// A click that posts a command takes something from the window while the command waits: Energy
// Clone's Read disables its buttons, the clock button turns its caption red. When the command
// then never runs, whatever drops it gives them back, and a post dropped on an open link (by Close,
// a mode choice or the firmware button) is named in a word, in the window's language. One table
// of the events that drop a post, and of a newer click, which is refused while the post waits
// and takes nothing.
#include "MonitorFixture.h"

#include "vcl/IniFile.h"

#include <QStringList>

namespace {

using namespace monitortest;

enum class Post { EnergyRead, SyncClock };
enum class Event { LinkOpen, Close, ModeSwitchWithLink, ModeSwitchWithoutLink, WriteLock, NewerPost, Firmware };

struct DropCase {
    Event event;
    Post post;          // the post that is dropped
    int language = 0;   // the window's: English, German, French
};

const char* const kEventNames[] = {"LinkOpen", "Close", "ModeSwitchWithLink", "ModeSwitchWithoutLink", "WriteLock", "NewerPost", "Firmware"};
const char* const kPostNames[] = {"EnergyRead", "SyncClock"};
const char* const kLanguageNames[] = {"", "_German", "_French"};

// The post as the window names it, in its language.
QString NameOf(Post post, int language)
{
    if (post == Post::SyncClock)
        return QStringList{"Sync Clock", "Uhr stellen", "Horloge"}[language];
    // (Buttons keep their design texts.)
    return QStringList{"Energy Clone > Read", "Energiedaten kopieren > Read", "Copie des énergies > Read"}[language];
}

// What the window says of a waiting post dropped by the event (nothing for the other events).
QString DroppedWord(Event event, Post post, int language)
{
    const QString name = NameOf(post, language);
    switch (event) {
    case Event::Close:
    case Event::Firmware: {
        const QString button = event == Event::Close ? "Close" : "Firmware";
        const QString text[] = {
            R"(Not sent: "%1", as "%2" was clicked before the command's turn. Please give the command again.)",
            R"(Nicht gesendet: "%1", da "%2" geklickt wurde, bevor der Befehl an der Reihe war. Bitte den Befehl erneut geben.)",
            R"(Non envoyé : "%1", car "%2" a été cliqué avant le tour de la commande. Veuillez redonner la commande.)"};
        return text[language].arg(name, button);
    }
    case Event::ModeSwitchWithLink: {
        const QString text[] = {
            R"(Not sent: "%1", as another mode was chosen after the click, before the command's turn. Please give the command again.)",
            R"(Nicht gesendet: "%1", da nach dem Klick, bevor der Befehl an der Reihe war, ein anderer Modus gewählt wurde. Bitte den Befehl erneut geben.)",
            R"(Non envoyé : "%1", car un autre mode a été choisi après le clic, avant le tour de la commande. Veuillez redonner la commande.)"};
        return text[language].arg(name);
    }
    default: return {};
    }
}

class DroppedPosts : public MonitorWindow, public ::testing::WithParamInterface<DropCase> {
protected:
    void BeforeWindow() override
    {
        vcl::TIniFile(home.path() + "/profile/PreviousSet.RQX").WriteInteger("Language", "Set", GetParam().language);
    }
    void Click(Post post)
    {
        TForm_Main& w = *window;
        if (post == Post::EnergyRead)
            w.Btn_ReadEnergy->OnClick(w.Btn_ReadEnergy);
        else
            driver->Click("Image_SyncClock");
    }
    // What the post took and has not given back.
    QStringList Taken(Post post) const
    {
        QStringList taken;
        const TForm_Main& w = *window;
        if (post == Post::EnergyRead) {
            if (!w.Btn_ReadEnergy->Enabled())
                taken << "Read stays disabled";
            if (w.Btn_WriteEnergy->Enabled())
                taken << "Write is enabled with no history read";
        } else if (w.Label_SyncClock->Font()->Color() != captionColour) {
            taken << "the clock caption stays red";
        }
        return taken;
    }
    // The post's command never ran: nothing of it reached the inverter.
    bool Ran(Post post) const
    {
        for (const auto& f : bus.Frames()) {
            const int reg = (f.bytes[2] << 8 | f.bytes[3]) + 1;
            if (post == Post::EnergyRead ? (reg >= 2048 && reg < 2160) || reg == 809 || reg == 810 : reg == 784 || reg == 785)
                return true;
        }
        return false;
    }
    vcl::TColor captionColour = vcl::clBlack;
};

TEST_P(DroppedPosts, ThePostsClickIsGivenBack)
{
    const DropCase c = GetParam();
    TForm_Main& w = *window;
    ASSERT_NE(w.Btn_ReadEnergy, nullptr);
    Prepare();
    captionColour = w.Label_SyncClock->Font()->Color();
    QStringList taken;          // what was not given back right after the event
    bool checked = false;
    const Post other = c.post == Post::EnergyRead ? Post::SyncClock : Post::EnergyRead;

    if (c.event == Event::ModeSwitchWithoutLink || c.event == Event::LinkOpen) {
        Click(c.post);
        ASSERT_FALSE(Taken(c.post).isEmpty()) << "the click took nothing";
        if (c.event == Event::ModeSwitchWithoutLink) {
            driver->PickText("Combo_SelectMode", "GridTied");
            taken = Taken(c.post);
            checked = true;
        } else {
            // The first wait of the new link's loop: the post of the time without a link is gone.
            time.hook = [&] {
                if (!checked) {
                    taken = Taken(c.post);
                    checked = true;
                }
                if (w.PollCycleCount >= 1 && w.StopRequest == 0)
                    driver->Click("ClosePort");
            };
            driver->Click("OpenPort");
            time.hook = nullptr;
        }
    } else {
        int postedAt = -1;
        time.hook = [&] {
            if (w.StopRequest != 0 || w.PollCycleCount < 1)
                return;
            if (postedAt < 0) {
                // Inside a reader's wait of the second cycle, as a click arrives.
                postedAt = w.PollCycleCount;
                if (c.event == Event::WriteLock)
                    w.WriteLock = 1;
                Click(c.post);
                EXPECT_FALSE(Taken(c.post).isEmpty()) << "the click took nothing";
                switch (c.event) {
                case Event::Close:
                    driver->Click("ClosePort");
                    return;   // given back when the loop has ended
                case Event::ModeSwitchWithLink:
                    driver->PickText("Combo_SelectMode", "GridTied");
                    break;
                case Event::Firmware:
                    // The loop ends and leaves the link open for the upgrade page.
                    driver->Click("Image_Firmware");
                    break;
                case Event::NewerPost:
                    // A newer click is refused while this post waits: it takes nothing, and the
                    // post keeps what it took until it runs or is dropped (here by Close).
                    Click(other);
                    taken = Taken(other);
                    checked = true;
                    EXPECT_FALSE(Taken(c.post).isEmpty()) << "the waiting post lost what its click took";
                    driver->Click("ClosePort");
                    return;
                default:
                    return;   // the write lock: the executor refuses it at the cycle's end
                }
                taken = Taken(c.post);
                checked = true;
                if (c.event != Event::Firmware)
                    driver->Click("ClosePort");
                return;
            }
            if (c.event == Event::WriteLock && !checked && w.PollCycleCount > postedAt) {
                taken = Taken(c.post);
                checked = true;
                driver->Click("ClosePort");
            }
        };
        driver->Click("OpenPort");
        time.hook = nullptr;
        if (c.event == Event::Firmware)
            driver->Click("ClosePort");
        if (c.event == Event::Close) {
            taken = Taken(c.post);
            checked = true;
        }
    }

    ASSERT_TRUE(checked) << "the event never came";
    EXPECT_TRUE(taken.isEmpty()) << taken.join("; ").toStdString();
    EXPECT_FALSE(Ran(c.post)) << "the dropped command ran";
    if (c.event == Event::WriteLock) {
        EXPECT_TRUE(dialogs.shown.contains("Lock: Permission denied")) << dialogs.shown.join(" | ").toStdString();
    }
    if (c.event == Event::NewerPost) {
        EXPECT_EQ(dialogs.shown.filter("Not taken:").size(), 1) << dialogs.shown.join(" | ").toStdString();
    }
    if (const QString word = DroppedWord(c.event, c.post, c.language); !word.isEmpty()) {
        EXPECT_EQ(dialogs.shown.filter(word).size(), 1) << word.toStdString() << "\nshown: " << dialogs.shown.join(" | ").toStdString();
    }
    // Nothing stays taken once the link is closed either.
    EXPECT_TRUE(w.OpenPort->Enabled());
    EXPECT_TRUE(Taken(c.post).isEmpty()) << Taken(c.post).join("; ").toStdString();
    EXPECT_EQ(w.ClaimedCommand, 0);
}

INSTANTIATE_TEST_SUITE_P(Events, DroppedPosts,
                         ::testing::Values(DropCase{Event::LinkOpen, Post::EnergyRead},
                                           DropCase{Event::Close, Post::EnergyRead},
                                           DropCase{Event::Close, Post::SyncClock},
                                           DropCase{Event::ModeSwitchWithLink, Post::EnergyRead},
                                           DropCase{Event::ModeSwitchWithLink, Post::SyncClock},
                                           DropCase{Event::ModeSwitchWithoutLink, Post::EnergyRead},
                                           DropCase{Event::WriteLock, Post::EnergyRead},
                                           DropCase{Event::NewerPost, Post::EnergyRead},
                                           DropCase{Event::NewerPost, Post::SyncClock},
                                           DropCase{Event::Firmware, Post::EnergyRead},
                                           DropCase{Event::Firmware, Post::SyncClock},
                                           DropCase{Event::Close, Post::SyncClock, 1},
                                           DropCase{Event::ModeSwitchWithLink, Post::EnergyRead, 2},
                                           DropCase{Event::Firmware, Post::EnergyRead, 1}),
                         [](const ::testing::TestParamInfo<DropCase>& info) {
                             return std::string(kEventNames[static_cast<int>(info.param.event)]) + "_" +
                                    kPostNames[static_cast<int>(info.param.post)] + kLanguageNames[info.param.language];
                         });

} // namespace
