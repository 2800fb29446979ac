#include "formfixture.h"

#include <QDirIterator>
#include <QMap>
#include <QRegularExpression>
#include <QTextBlock>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

// Why the engines cannot run here, or nothing: checked in main before any thread starts.
static QString g_noNetworkOfOurOwn;

// The test runs in a network of its own (tests/app/own_network.sh: `unshare -n`, then
// `ip link set lo up`), where the two instances reach each other on 127.0.0.1 and nothing
// else can be reached. Started any other way, the engines are not started at all.
static QString checkNetworkOfOurOwn()
{
    QStringList others;
    bool loopbackUp = false;
    struct if_nameindex *names = if_nameindex();
    for (struct if_nameindex *n = names; n && n->if_index != 0; ++n) {
        if (std::strcmp(n->if_name, "lo") != 0) {
            others << QString::fromLocal8Bit(n->if_name);
            continue;
        }
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        loopbackUp =
            s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP);
        if (s >= 0)
            close(s);
    }
    if_freenameindex(names);
    if (!others.isEmpty())
        return QStringLiteral("not in a network of its own (it has %1): run it through ctest, "
                              "which starts it in one")
            .arg(others.join(u' '));
    if (!loopbackUp)
        return QStringLiteral("loopback is not up in the test's network");
    return {};
}

// One Syncthing instance: its home (keys, configuration, database), its copy of the base
// folder and its process.
struct Engine
{
    QString home;
    QString folder;
    int port = 0;
    QString id;
    QProcess process;
};

// Two real Syncthing instances keep two copies of a base folder in step, the window on one
// copy and another program writing in the other, at times at the same moment as the user:
// whatever either side wrote is found whole in some note once the engines are done.
class TestSyncthing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bothSidesKeepTheirText_data();
    void bothSidesKeepTheirText();

private:
    bool configure(Engine &engine, const Engine &other);
    QString engineLogs() const;
    // The notes of one copy's notebook by file name, hidden and temporary files left out as
    // the list leaves them out.
    static QMap<QString, QByteArray> notes(const QString &folder);
    // True once both copies hold the same notes and go on holding them for a moment.
    bool inStep() const;

    std::unique_ptr<NotesFixture> m_f;
    QTemporaryDir m_work;
    Engine m_engines[2]; // [0] beside the window, [1] the other program's
};

static constexpr int NoteLines = 5;

static QByteArray baseText()
{
    QByteArray text;
    for (int line = 1; line <= NoteLines; ++line)
        text += "line " + QByteArray::number(line) + (line < NoteLines ? "\r\n" : "");
    return text;
}

bool TestSyncthing::configure(Engine &engine, const Engine &other)
{
    const QString path = engine.home + QStringLiteral("/config.xml");
    QString xml = QString::fromUtf8(readFile(path));
    // Everything that would look beyond this machine off before the first start.
    const QList<QPair<const char *, QString>> options{
        {"listenAddress", QStringLiteral("tcp://127.0.0.1:%1").arg(engine.port)},
        {"globalAnnounceEnabled", QStringLiteral("false")},
        {"localAnnounceEnabled", QStringLiteral("false")},
        {"relaysEnabled", QStringLiteral("false")},
        {"natEnabled", QStringLiteral("false")},
        {"urAccepted", QStringLiteral("-1")},
        {"autoUpgradeIntervalH", QStringLiteral("0")},
        {"crashReportingEnabled", QStringLiteral("false")},
        {"startBrowser", QStringLiteral("false")},
        {"stunKeepaliveStartS", QStringLiteral("0")},
    };
    for (const auto &[name, value] : options) {
        const QString tag = QLatin1String(name);
        const QRegularExpression element(u'<' + tag + QStringLiteral(">[^<]*</") + tag + u'>');
        if (!xml.contains(element)) {
            qWarning("no %s in Syncthing's configuration", name);
            return false;
        }
        xml.replace(element, u'<' + tag + u'>' + value + QStringLiteral("</") + tag + u'>');
    }
    xml.replace(QStringLiteral("<gui enabled=\"true\""), QStringLiteral("<gui enabled=\"false\""));
    const QString shared =
        QStringLiteral("<folder id=\"notes\" label=\"notes\" path=\"%1\" type=\"sendreceive\" "
                       "rescanIntervalS=\"3600\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"1\">"
                       "<filesystemType>basic</filesystemType>"
                       "<device id=\"%2\"></device><device id=\"%3\"></device>"
                       "<minDiskFree unit=\"%\">0</minDiskFree>"
                       "<maxConflicts>10</maxConflicts><markerName>.stfolder</markerName>"
                       "</folder>"
                       "<device id=\"%3\" name=\"other\" compression=\"metadata\">"
                       "<address>tcp://127.0.0.1:%4</address></device>")
            .arg(engine.folder, engine.id, other.id)
            .arg(other.port);
    xml.replace(QStringLiteral("<gui "), shared + QStringLiteral("<gui "));
    return writeFile(path, xml.toUtf8());
}

void TestSyncthing::initTestCase()
{
    if (!g_noNetworkOfOurOwn.isEmpty())
        QSKIP(qPrintable(g_noNetworkOfOurOwn));
    if (QStandardPaths::findExecutable(QStringLiteral("syncthing")).isEmpty())
        QSKIP("syncthing is not installed");
    m_f = std::make_unique<NotesFixture>();
    m_engines[0].folder = m_f->base.path();
    m_engines[1].folder = m_work.filePath(QStringLiteral("other copy"));
    for (int i = 0; i < 2; ++i) {
        Engine &e = m_engines[i];
        e.home = m_work.filePath(QStringLiteral("home%1").arg(i));
        e.port = 22001 + i;
        QVERIFY(QDir().mkpath(e.folder + QStringLiteral("/.stfolder")));
        QProcess generate;
        generate.start(QStringLiteral("syncthing"),
                       {QStringLiteral("generate"), QStringLiteral("--home=") + e.home});
        QVERIFY(generate.waitForFinished(30000));
        QCOMPARE(generate.exitCode(), 0);
        const QRegularExpressionMatch id =
            QRegularExpression(QStringLiteral("<device id=\"([A-Z0-9-]+)\""))
                .match(QString::fromUtf8(readFile(e.home + QStringLiteral("/config.xml"))));
        QVERIFY(id.hasMatch());
        e.id = id.captured(1);
    }
    QVERIFY(configure(m_engines[0], m_engines[1]));
    QVERIFY(configure(m_engines[1], m_engines[0]));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
    for (Engine &e : m_engines) {
        e.process.setProcessEnvironment(environment);
        e.process.setProcessChannelMode(QProcess::MergedChannels);
        e.process.setStandardOutputFile(e.home + QStringLiteral("/log"));
        // Gone with the test, however the test ends.
        e.process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        e.process.start(QStringLiteral("syncthing"),
                        {QStringLiteral("serve"), QStringLiteral("--home=") + e.home,
                         QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                         QStringLiteral("--no-upgrade")});
        QVERIFY(e.process.waitForStarted());
    }
    // The notes start on the other side and reach the window's copy through the engines.
    const QString other = m_engines[1].folder + QStringLiteral("/01/");
    QVERIFY(QDir().mkpath(other));
    for (int row = 1; row <= 5; ++row)
        QVERIFY(writeFile(other + QStringLiteral("note%1.txt").arg(row), baseText()));
    QTRY_VERIFY2_WITH_TIMEOUT(notes(m_f->path(QStringLiteral("01"))).size() == 5,
                              qPrintable(engineLogs()), 40000);
    QTRY_VERIFY_WITH_TIMEOUT(inStep(), 20000);
    m_f->w->FileListBox->relist();
}

void TestSyncthing::cleanupTestCase()
{
    for (Engine &e : m_engines) {
        if (e.process.state() == QProcess::NotRunning)
            continue;
        e.process.terminate();
        if (!e.process.waitForFinished(10000))
            e.process.kill();
        e.process.waitForFinished(5000);
    }
    m_f.reset();
}

QString TestSyncthing::engineLogs() const
{
    QString logs;
    for (const Engine &e : m_engines)
        logs += QString::fromUtf8(readFile(e.home + QStringLiteral("/log")).right(3000));
    return logs;
}

QMap<QString, QByteArray> TestSyncthing::notes(const QString &folder)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, {QStringLiteral("*.txt")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        if (!it.fileName().startsWith(u'.'))
            found.insert(it.fileName(), readFile(it.filePath()));
    }
    return found;
}

bool TestSyncthing::inStep() const
{
    const QString notebook = QStringLiteral("/01");
    const auto mine = notes(m_engines[0].folder + notebook);
    if (mine != notes(m_engines[1].folder + notebook))
        return false;
    // The engines may still be passing a change on: the copies must stay as they are.
    QTest::qWait(1500);
    return mine == notes(m_engines[0].folder + notebook) &&
           mine == notes(m_engines[1].folder + notebook);
}

void TestSyncthing::bothSidesKeepTheirText_data()
{
    QTest::addColumn<int>("note");        // each row has a note of its own
    QTest::addColumn<int>("typedLine");   // where the user types in the window, 0: nowhere
    QTest::addColumn<int>("changedLine"); // the line the other side changes
    QTest::addColumn<bool>("together");   // the user saves as the other side writes
    QTest::newRow("nothing typed") << 1 << 0 << 3 << false;
    QTest::newRow("typed, other line changed") << 2 << 1 << 4 << false;
    QTest::newRow("typed, same line changed") << 3 << 2 << 2 << false;
    QTest::newRow("saved together, other lines") << 4 << 1 << 5 << true;
    QTest::newRow("saved together, same line") << 5 << 3 << 3 << true;
}

void TestSyncthing::bothSidesKeepTheirText()
{
    QFETCH(int, note);
    QFETCH(int, typedLine);
    QFETCH(int, changedLine);
    QFETCH(bool, together);
    const int row = note;
    const QString caption = QStringLiteral("note%1").arg(row);
    NotesFixture &f = *m_f;
    f.services.messages.clear();
    f.click(caption);
    QCOMPARE(ByteText::encode(f.editor()->text()), QByteArray(baseText()).replace("\r\n", "\n"));

    const QByteArray typed = " typed in the window " + QByteArray::number(row);
    const QByteArray userLine = "line " + QByteArray::number(typedLine) + typed;
    if (typedLine > 0) {
        f.editor()->setFocus();
        QTextCursor caret(f.editor()->document()->findBlockByNumber(typedLine - 1));
        caret.movePosition(QTextCursor::EndOfBlock);
        f.editor()->setTextCursor(caret);
        QTest::keyClicks(f.editor(), QString::fromUtf8(typed));
        QVERIFY(f.saveItemsEnabled());
    }
    // The other program writes the note in its copy, as an editor there saves it.
    const QByteArray otherLine =
        "line " + QByteArray::number(changedLine) + " written elsewhere " + QByteArray::number(row);
    QList<QByteArray> lines = baseText().split('\n');
    lines[changedLine - 1] = otherLine + (changedLine < NoteLines ? "\r" : "");
    const QString otherPath = m_engines[1].folder + QStringLiteral("/01/") + caption + u".txt";
    QVERIFY(writeFile(otherPath, lines.join('\n')));
    if (together) {
        f.leaveEditor();
    } else {
        // The change arrives while the user's text is still unsaved.
        QTRY_VERIFY2_WITH_TIMEOUT(ByteText::encode(f.editor()->text()).contains(otherLine) ||
                                      !f.services.messages.isEmpty(),
                                  qPrintable(engineLogs()), 20000);
        f.leaveEditor();
    }
    QVERIFY(!f.saveItemsEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(inStep(), 30000);

    const auto found = notes(m_engines[0].folder + QStringLiteral("/01"));
    const auto holdsLine = [&found](const QByteArray &line) {
        for (const QByteArray &bytes : found) {
            if (bytes.split('\n').contains(line) || bytes.split('\n').contains(line + '\r'))
                return true;
        }
        return false;
    };
    if (typedLine > 0)
        QVERIFY2(holdsLine(userLine), qPrintable(QStringList(found.keys()).join(u", ")));
    QVERIFY2(holdsLine(otherLine), qPrintable(QStringList(found.keys()).join(u", ")));
    // And the window shows the note, as its copy holds it, asking nothing: a conflict copy the
    // engine made of it does not take its place in the editor.
    QCOMPARE(f.w->CurrentFile->caption(), caption);
    const QString shown = f.w->Memo->origin().path;
    if (!shown.isEmpty())
        QTRY_COMPARE(ByteText::encode(f.editor()->text()),
                     QByteArray(readFile(shown)).replace("\r\n", "\n"));
    for (const QString &m : std::as_const(f.services.messages))
        QVERIFY2(!m.contains(u"Replace"), qPrintable(m));
    // Which way it went (a merge, a copy of ours, a sync engine's conflict copy) is the
    // engines' timing; the log says which.
    QStringList names = found.keys();
    names.removeIf([&caption](const QString &n) { return !n.startsWith(caption); });
    qInfo("%s", qPrintable(names.join(QStringLiteral(", "))));
}

int main(int argc, char *argv[])
{
    g_noNetworkOfOurOwn = checkNetworkOfOurOwn();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSyncthing test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncthing.moc"
