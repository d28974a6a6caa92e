/*
 * Serves a local socket through which another process drives the program as its user would. The
 * constructor installs dialogs that never block, refuses a path that holds anything but a socket,
 * and listens with owner-only access. Serve hooks each connection so that every complete line goes
 * to Handle, and one compact JSON line goes back. Handle splits a line into verb, name and
 * argument. Actions are checked at once and run on a later turn of the event loop; queries are
 * answered directly from UserDriver. When SUNVANE_SETTLE names a socket, SettlingTime reports each
 * wait and blocks until the test answers.
 */
#include "vcl/RemoteDriver.h"

#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/Services.h"
#include "vcl/StdCtrls.h"
#include "vcl/StringGrid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vcl {

// Dialogs that never block: they record what they showed and answer from the queue.
class RemoteDriver::Dialogs : public DialogService {
public:
    // Texts of every dialog since the last "dialogs" request; Handle copies and clears it.
    QStringList shown;
    // FIFO filled by "answer"; each prompt or open dialog takes the oldest entry.
    QStringList answers;
    // The service installed before this one, given back by the destructor.
    DialogService* previous = nullptr;

    int MessageBox(const QString& text, const QString&, int flags) override
    {
        shown << text;
        // The low nibble picks the button set: flags 0x24 (question icon, MB_YESNO) gives 0x4 and
        // so IDYES, while MB_OKCANCEL (0x1) gives IDOK.
        const int buttons = flags & 0x0F;
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
    }
    QString InputBox(const QString& caption, const QString& prompt, const QString&) override
    {
        shown << (prompt.isEmpty() ? caption : caption + ": " + prompt);
        // With nothing queued the prompt answers "Cancel", as the real prompt does when closed
        // without OK.
        return answers.isEmpty() ? QString("Cancel") : answers.takeFirst();
    }
    QString OpenFile(const QString& title, const QString&, const QString&) override
    {
        shown << title;
        // An empty path, as from a cancelled open dialog.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

namespace {
QString Reply(const QJsonObject& object)
{
    // Compact output keeps the reply on one line, which the newline-delimited protocol needs.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString Error(const QString& message)
{
    return Reply(QJsonObject{{"ok", false}, {"error", message}});
}

QJsonArray Array(const QStringList& list)
{
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

// "verb rest": the first word and everything after the one space that follows it.
void SplitFirst(const QString& text, QString& first, QString& rest)
{
    // Example: "enter Edit1 a b" gives first "enter" and rest "Edit1 a b"; splitting that again
    // gives "Edit1" and "a b". Text without a space gives all of it as first and an empty rest.
    const qsizetype space = text.indexOf(' ');
    first = space < 0 ? text : text.left(space);
    rest = space < 0 ? QString() : text.mid(space + 1);
}

// Set by every constructed driver, so the last one wins; the destructor clears it only when it
// still points to that driver.
RemoteDriver* g_driver = nullptr;   // the one that listens, if any
} // namespace

RemoteDriver::RemoteDriver(const QString& path, TForm* mainForm)
    : server_(std::make_unique<QLocalServer>()), dialogs_(std::make_unique<Dialogs>()), user_(mainForm)
{
    // Remembered before the replacement is installed, so the destructor can restore it.
    dialogs_->previous = &vcl::Dialogs();
    SetDialogService(dialogs_.get());
    g_driver = this;
    // The socket lets whoever connects act as the user: it is the user's own, whatever the
    // umask. Only an old socket is replaced; any other file at the path is left alone.
    struct stat st {};
    // lstat does not follow links, so a symlink counts as a non-socket and is left alone. A failed
    // lstat, such as for a missing file, goes on to listen.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
        refusal_ = QStringLiteral("%1 is not a socket: it is left as it is").arg(path);
        std::fprintf(stderr, "SUNVANE_DRIVER cannot listen at %s: %s\n", path.toLocal8Bit().constData(),
                     refusal_.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    // Removes a stale socket file so that listen does not fail on an existing address.
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(path)) {
        // One signal may announce several connections; Serve takes them all.
        QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] { Serve(); });
        std::fprintf(stderr, "SUNVANE_DRIVER listening %s\n", path.toLocal8Bit().constData());
    } else {
        std::fprintf(stderr, "SUNVANE_DRIVER cannot listen at %s: %s\n", path.toLocal8Bit().constData(),
                     server_->errorString().toLocal8Bit().constData());
    }
    std::fflush(stderr);
}

RemoteDriver::~RemoteDriver()
{
    if (g_driver == this)
        g_driver = nullptr;
    server_->close();
    // Restores only while this driver's dialogs are still installed, so a service installed later
    // is kept. If previous is this service itself, nullptr is passed, which brings back the real
    // one.
    if (&vcl::Dialogs() == dialogs_.get())
        SetDialogService(dialogs_->previous == dialogs_.get() ? nullptr : dialogs_->previous);
}

namespace {

// The program's clock with every wait settled by the test (SUNVANE_SETTLE, see the header).
class SettlingTime : public TimeService {
public:
    explicit SettlingTime(int fd) : fd_(fd) {}
    void Sleep(int ms) override
    {
        // Sleeps first, so the test is told only once the time has passed.
        TimeService::Sleep(ms);
        // A negative or zero wait is reported as 0 ms.
        Settle(ms > 0 ? ms : 0);
    }
    void WaitTenMs() override
    {
        TimeService::WaitTenMs();
        Settle(10);
    }

private:
    // Sends the waited milliseconds as four raw bytes and waits up to a minute for one byte. A
    // short send, poll timeout (r == 0), closed peer (recv returns 0) or error closes the socket.
    // fd_ then becomes -1, and later waits no longer settle.
    void Settle(std::int32_t waitedMs)
    {
        if (fd_ < 0)
            return;
        constexpr int kGiveUpMs = 60000;
        pollfd p{fd_, POLLIN, 0};
        int r = 0;
        char answer = 0;
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE.
        bool ok = ::send(fd_, &waitedMs, sizeof waitedMs, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof waitedMs);
        // Only EINTR retries the poll; any other result leaves the loop.
        while (ok && (r = ::poll(&p, 1, kGiveUpMs)) < 0 && errno == EINTR) {
        }
        ok = ok && r > 0 && ::recv(fd_, &answer, 1, 0) == 1;
        if (!ok) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int fd_;
};

void SettleFromEnvironment()
{
    const QByteArray path = qgetenv("SUNVANE_SETTLE");
    sockaddr_un address{};
    // The path plus its terminating zero must fit in sun_path; the zeroed address supplies that
    // zero after memcpy.
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "SUNVANE_SETTLE cannot connect to %s\n", path.constData());
        ::close(fd);
        return;
    }
    // Lives as long as the program: the clock is used to the very end.
    static SettlingTime* clock = new SettlingTime(fd);
    SetTimeService(clock);
}

} // namespace

std::unique_ptr<RemoteDriver> RemoteDriver::StartFromEnvironment(TForm* mainForm)
{
    // Unset or empty means no driver, and then no settling clock either.
    const QString path = qEnvironmentVariable("SUNVANE_DRIVER");
    if (path.isEmpty())
        return nullptr;
    SettleFromEnvironment();
    return std::make_unique<RemoteDriver>(path, mainForm);
}

void RemoteDriver::StopListening()
{
    // Closing removes the socket file: later, in a process that is ending, it would remove the
    // file the next process listens at.
    if (g_driver)
        g_driver->server_->close();
}

bool RemoteDriver::Listening() const
{
    // False when the constructor refused the path or listen failed.
    return server_->isListening();
}

QString RemoteDriver::ErrorString() const
{
    // A refused path never reached listen, so the server's own error text would say nothing about
    // it.
    return refusal_.isEmpty() ? server_->errorString() : refusal_;
}

void RemoteDriver::Serve()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // deleteLater frees the socket on disconnect; the readyRead connection uses the socket as
        // context and goes with it.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // Only complete lines are handled; a partial line stays buffered until more data
            // arrives.
            while (socket->canReadLine()) {
                QString line = QString::fromUtf8(socket->readLine());
                // Strips both "\n" and "\r\n", so "tree\r\n" becomes "tree".
                while (line.endsWith('\n') || line.endsWith('\r'))
                    line.chop(1);
                socket->write(Handle(line).toUtf8() + "\n");
                socket->flush();
            }
        });
    }
}

QString RemoteDriver::Handle(const QString& request)
{
    QString verb, rest, name, argument;
    SplitFirst(request, verb, rest);
    SplitFirst(rest, name, argument);
    try {
        // Actions: checked now, performed from the event loop.
        static const QStringList actions = {"click", "mousedown", "enter", "text", "keys", "pick", "pickt", "top", "dblclick", "tab",
                                            "move", "rightclick", "drag", "menu", "wheel"};
        if (actions.contains(verb)) {
            if (name.isEmpty())
                return Error(QString("%1 needs a control name").arg(verb));
            // Fewer than two spaces means no argument field: "pick Combo1" fails, while "pick
            // Combo1 " passes with an empty argument.
            if ((verb == "enter" || verb == "text" || verb == "keys" || verb == "pick" || verb == "pickt" || verb == "top" || verb == "tab"
                 || verb == "move" || verb == "rightclick" || verb == "drag" || verb == "menu" || verb == "wheel")
                && request.count(' ') < 2)
                return Error(QString("%1 needs an argument").arg(verb));
            // Validate reports a failed check by throwing; the outer catch turns that into an
            // error reply before anything is queued.
            user_.Validate(verb, name, argument);
            // A zero-delay timer runs the action on the next event-loop turn, so the reply goes
            // out first. Using server_ as context drops the action if the server is gone. The
            // lambda holds copies of the strings.
            QTimer::singleShot(0, server_.get(), [this, verb, name, argument] {
                try {
                    if (verb == "click") user_.Click(name);
                    else if (verb == "mousedown") user_.MouseDown(name);
                    else if (verb == "enter") user_.Enter(name, argument);
                    else if (verb == "text") user_.Type(name, argument);
                    else if (verb == "keys") user_.ClickAndType(name, argument);
                    else if (verb == "pick") user_.Pick(name, argument.trimmed().toInt());
                    else if (verb == "pickt") user_.PickText(name, argument);
                    else if (verb == "top") user_.ScrollTop(name, argument.trimmed().toInt());
                    else if (verb == "dblclick" && argument.isEmpty()) user_.DblClick(name);
                    else if (verb == "dblclick") user_.DblClickNode(name, argument);
                    else if (verb == "tab") user_.ChooseTab(name, argument.trimmed().toInt());
                    else if (verb == "menu") user_.Menu(name, argument);
                    else if (verb == "wheel") user_.Wheel(name, argument.trimmed().toInt());
                    else {
                        // "10 20" gives x 10 and y 20; a missing value becomes 0.
                        const QStringList xy = argument.split(u' ', Qt::SkipEmptyParts);
                        const int x = xy.value(0).toInt(), y = xy.value(1).toInt();
                        if (verb == "move") user_.MouseMove(name, x, y);
                        else if (verb == "rightclick") user_.RightClick(name, x, y);
                        else if (verb == "drag") user_.DragBy(name, x, y);
                    }
                } catch (const std::exception& e) {
                    // The state changed between the check and the turn of the event loop.
                    std::fprintf(stderr, "SUNVANE_DRIVER %s %s: %s\n", verb.toLocal8Bit().constData(),
                                 name.toLocal8Bit().constData(), e.what());
                }
            });
            return Reply(QJsonObject{{"ok", true}});
        }
        if (verb == "drop") {
            // drop takes the whole rest of the line, so the path may contain spaces.
            if (rest.isEmpty())
                return Error("drop needs a path");
            if (!user_.MainForm())
                return Error("no main form");
            QTimer::singleShot(0, server_.get(), [this, rest] { user_.Drop({rest}); });
            return Reply(QJsonObject{{"ok", true}});
        }
        if (verb == "close") {
            if (!user_.MainForm())
                return Error("no main form");
            QTimer::singleShot(0, server_.get(), [this] { user_.Close(); });
            return Reply(QJsonObject{{"ok", true}});
        }
        if (verb == "answer") {
            // A bare "answer" queues an empty answer.
            dialogs_->answers << rest;
            return Reply(QJsonObject{{"ok", true}});
        }
        if (verb == "dialogs") {
            // Copy, then clear, so each dialog is reported once.
            const QStringList shown = dialogs_->shown;
            dialogs_->shown.clear();
            return Reply(QJsonObject{{"ok", true}, {"items", Array(shown)}});
        }
        if (verb == "tree")
            return Reply(QJsonObject{{"ok", true}, {"items", Array(user_.TreeItems())}});
        if (verb == "status") {
            bool ok = false;
            // The ok flag rejects text that is not a number, such as "status x".
            const int panel = rest.trimmed().toInt(&ok);
            if (!ok)
                return Error("status needs a panel number");
            return Reply(QJsonObject{{"ok", true}, {"text", user_.Status(panel)}});
        }
        if (verb == "get") {
            if (name.isEmpty())
                return Error("get needs a control name");
            TComponent* c = user_.Find(name);
            QJsonObject o{{"ok", true}, {"class", c->ClassName()}, {"tag", c->Tag()}};
            // Controls are tried first; otherwise menu items and timers give what they have.
            if (auto* control = dynamic_cast<TControl*>(c)) {
                o["text"] = control->Text();
                o["color"] = ColorText(control->Font()->Color());
                o["visible"] = control->Visible();
                o["enabled"] = control->Enabled();
                o["height"] = control->Height();
                o["left"] = control->Left();
                // For list boxes this "top" is overwritten below by the scrolled-to row.
                o["top"] = control->Top();
                o["width"] = control->Width();
                if (control->Parent())
                    o["parent"] = control->Parent()->Name();
            } else if (auto* item = dynamic_cast<TMenuItem*>(c)) {
                o["text"] = item->Caption();
                o["visible"] = item->Visible();
                o["enabled"] = item->Enabled();
            } else if (auto* timer = dynamic_cast<TTimer*>(c)) {
                o["enabled"] = timer->Enabled();
            }
            if (dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c) || dynamic_cast<TMenuItem*>(c))
                o["checked"] = user_.Checked(name);
            if (dynamic_cast<TComboBox*>(c) || dynamic_cast<TListBox*>(c) || dynamic_cast<TPageControl*>(c))
                o["index"] = user_.Index(name);
            if (dynamic_cast<TComboBox*>(c) || dynamic_cast<TListBox*>(c) || dynamic_cast<TTreeView*>(c))
                o["items"] = Array(user_.Items(name));
            if (dynamic_cast<TListBox*>(c))
                o["top"] = user_.Top(name);
            if (auto* box = dynamic_cast<TScrollBox*>(c))
                o["scroll"] = box->VertScrollPosition();
            if (dynamic_cast<TRichEdit*>(c) || dynamic_cast<TListBox*>(c))
                o["lines"] = Array(user_.Lines(name));
            if (dynamic_cast<TStringGrid*>(c)) {
                QJsonArray rows;
                for (const QStringList& row : user_.Cells(name))
                    rows.append(Array(row));
                o["cells"] = rows;
            }
            return Reply(o);
        }
        return Error(QString("unknown request: %1").arg(verb));
    } catch (const std::exception& e) {
        return Error(QString::fromUtf8(e.what()));
    }
}

} // namespace vcl
