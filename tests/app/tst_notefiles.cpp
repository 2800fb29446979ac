// Every note is read, written and deleted as the file it is: names kept as the file system's
// bytes through every operation, the open note bound to its own file, new notes only inside
// a notebook, permissions honoured, file drops kept out of the note, and every character of
// the editor's text kept through cut, paste and tag insertion.
#include "core/bytetext.h"
#include "formfixture.h"

#include <QClipboard>
#include <QDirIterator>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return ByteText::encode(path);
}

bool putBytes(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// The file's bytes, or a marker when there is no such file.
QByteArray bytesOf(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

// QTemporaryDir removes its tree through Qt's lossy names and leaves a name that is not valid
// UTF-8 behind; this removes it by its bytes first.
struct RemovedByBytes
{
    QString folder;
    ~RemovedByBytes() { ::nftw(native(folder).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }
};

// A drag of `data` entering `target` and dropped there, as the window system delivers it.
void dropOn(QWidget *target, QMimeData *data)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, enter.dropAction(), data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

class TestNoteFiles : public QObject
{
    Q_OBJECT

    // The entry whose file has exactly this name.
    static int rowOfName(const NotesFixture &f, const QString &name)
    {
        const auto &entries = f.w->FileListBox->entries();
        for (int row = 0; row < entries.size(); ++row) {
            if (entries.at(row).name == name)
                return row;
        }
        return -1;
    }

    static void selectRow(FileListView *list, int row)
    {
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect);
    }

private slots:
    // A name goes from the listing to every operation as the bytes the file system gave, and
    // a name that looks the same on screen (or that a lossy decoding would make the same) is
    // never reached instead.
    void namesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("lookAlike");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("plan.txt") << QByteArray() << "plan";
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9.txt") << QByteArray("cafe.txt")
                               << QStringLiteral("caf\u00E9");
        QTest::newRow("invalid UTF-8, beside a real U+FFFD")
            << QByteArray("caf\xE9.txt") << QByteArray("caf\xEF\xBF\xBD.txt") << "caf\\xE9";
        QTest::newRow("real U+FFFD, beside invalid UTF-8")
            << QByteArray("caf\xEF\xBF\xBD.txt") << QByteArray("caf\xE9.txt")
            << QStringLiteral("caf\uFFFD");
        QTest::newRow("two invalid names alike when decoded lossily")
            << QByteArray("\xE9t\xE9.txt") << QByteArray("\xE8t\xE9.txt") << "\\xE9t\\xE9";
        QTest::newRow("the note .txt") << QByteArray(".txt") << QByteArray("txt.txt") << "";
        QTest::newRow("longest name, ending in an invalid byte")
            << QByteArray(250, 'n') + "\xFF.txt" << QByteArray(251, 'n') + ".txt"
            << QString(250, u'n') + QStringLiteral("\\xFF");
    }
    void namesKeepTheirBytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, lookAlike);
        QFETCH(QString, shown);
        NotesFixture f;
        const RemovedByBytes cleanup{f.base.path()};
        const QByteArray one = native(f.path(QStringLiteral("01"))) + '/';
        const QByteArray two = native(f.path(QStringLiteral("02"))) + '/';
        QVERIFY(putBytes(one + name, "old"));
        if (!lookAlike.isEmpty())
            QVERIFY(putBytes(one + lookAlike, "other"));
        f.w->FileListBox->relist();

        // Listed, shown with its undecodable bytes visible.
        const QString decoded = ByteText::decode(name);
        int row = rowOfName(f, decoded);
        QVERIFY(row >= 0);
        QCOMPARE(f.w->FileListBox->model()->index(row, 0).data().toString(), shown);

        // Opened and saved: the edit reaches this file and no other.
        f.click(f.w->FileListBox->entries().at(row).caption());
        QCOMPARE(f.editor()->text(), QStringLiteral("old"));
        QCOMPARE(f.w->MemoHeader->caption(), QStringLiteral(" Filename : ") + shown);
        f.type(QStringLiteral("+"));
        f.w->SaveFile->trigger();
        QCOMPARE(f.services.errors, QStringList());
        QCOMPARE(bytesOf(one + name), QByteArray("old+"));
        if (!lookAlike.isEmpty())
            QCOMPARE(bytesOf(one + lookAlike), QByteArray("other"));

        // Copied to another notebook and pasted there under the same bytes.
        selectRow(f.w->FileListBox, rowOfName(f, decoded));
        QTest::keyClick(f.w->FileListBox, Qt::Key_C, Qt::ControlModifier);
        f.w->Quil[1]->trigger();
        QTest::keyClick(f.w->FileListBox, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bytesOf(two + name), QByteArray("old+"));
        QCOMPARE(f.services.messages, QStringList());

        // Deleted for good there with Shift+Del, asked by its visible name.
        row = rowOfName(f, decoded);
        QVERIFY(row >= 0);
        selectRow(f.w->FileListBox, row);
        f.services.answers = {true};
        QTest::keyClick(f.w->FileListBox, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(f.services.messages.last(),
                 QStringLiteral("Confirm|Are you sure you want to permanently delete file\n  \"") +
                     shown + QStringLiteral("\"?"));
        QCOMPARE(bytesOf(two + name), QByteArray("<missing>"));

        // Back in the first notebook, moved to the trash by its exact path.
        QTemporaryDir trash;
        const RemovedByBytes trashCleanup{trash.path()};
        f.services.trashFolder = trash.path();
        f.w->Quil[0]->trigger();
        selectRow(f.w->FileListBox, rowOfName(f, decoded));
        f.services.answers = {true};
        f.w->DeleteFileSC->trigger();
        QCOMPARE(f.services.trashed, QStringList{f.path(QStringLiteral("01/")) + decoded});
        QCOMPARE(bytesOf(one + name), QByteArray("<missing>"));
        QCOMPARE(bytesOf(native(trash.path()) + '/' + name), QByteArray("old+"));
        if (!lookAlike.isEmpty())
            QCOMPARE(bytesOf(one + lookAlike), QByteArray("other"));
        QCOMPARE(f.services.errors, QStringList());
    }

    // Notebook 05 is a file when the user switches to it, so the list stays on 04, where a
    // note is opened and edited; then 05 comes back holding a note of the same name. The
    // edit goes to the note it was made in, and the other note is neither asked about nor
    // touched.
    void noteStaysBoundToItsFile()
    {
        NotesFixture f;
        f.write(QStringLiteral("04/plan.txt"), "four");
        const QString five = f.path(QStringLiteral("05"));
        QVERIFY(QDir(five).removeRecursively());
        f.write(QStringLiteral("05"), "in the way");
        f.w->Quil[3]->trigger();
        f.w->Quil[4]->trigger();
        QVERIFY(!f.w->Quil[4]->isEnabled());
        QCOMPARE(f.w->FileListBox->directory(), f.path(QStringLiteral("04/")));
        f.click(QStringLiteral("plan"));
        f.type(QStringLiteral(" edited"));

        QVERIFY(QFile::remove(five));
        f.write(QStringLiteral("05/plan.txt"), "five");
        f.w->SaveFile->trigger();

        QCOMPARE(f.services.messages, QStringList());
        QCOMPARE(f.services.errors, QStringList());
        QCOMPARE(f.read(QStringLiteral("04/plan.txt")), QByteArray("four edited"));
        QCOMPARE(f.read(QStringLiteral("05/plan.txt")), QByteArray("five"));
        QVERIFY(!f.saveItemsEnabled());
    }

    // The note named ".txt" (empty caption) is written by every kind of save.
    void dotTxtNoteIsWritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ctrl+S") << "save";
        QTest::newRow("focus loss") << "focus";
        QTest::newRow("notebook switch") << "switch";
        QTest::newRow("window close") << "close";
    }
    void dotTxtNoteIsWritten()
    {
        QFETCH(QString, how);
        NotesFixture f;
        f.write(QStringLiteral("01/.txt"), "hidden");
        f.w->FileListBox->relist();
        f.click(QString());
        QVERIFY(f.w->Memo->isEnabled());
        f.type(QStringLiteral(" note"));
        QVERIFY(f.saveItemsEnabled());
        if (how == QLatin1String("save"))
            f.w->SaveFile->trigger();
        else if (how == QLatin1String("focus"))
            f.leaveEditor();
        else if (how == QLatin1String("switch"))
            f.w->Quil[2]->trigger();
        else
            QVERIFY(f.w->close());
        QCOMPARE(f.services.errors, QStringList());
        QCOMPARE(f.read(QStringLiteral("01/.txt")), QByteArray("hidden note"));
    }

    // A base folder whose path is not valid UTF-8: the folders are made in it, its notes are
    // listed and opened, and a new note goes into its first notebook.
    void baseFolderOfAnyBytes()
    {
        FormFixture f;
        const RemovedByBytes cleanup{f.base.path()};
        const QByteArray base = native(f.base.path()) + "/b\xE9se \xFF";
        QCOMPARE(::mkdir(base.constData(), 0755), 0);
        QCOMPARE(::chdir(base.constData()), 0);
        f.form = std::make_unique<TForm1>();
        f.form->show();
        TForm1 &w = *f.form;
        QCOMPARE(native(w.baseFolder()), base);
        struct stat st;
        QCOMPARE(::stat(QByteArray(base + "/01").constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(::stat(QByteArray(base + "/Tags").constData(), &st), 0);

        QVERIFY(putBytes(base + "/01/n.txt", "text"));
        w.FileListBox->relist();
        QCOMPARE(w.FileListBox->entries().size(), 1);
        selectRow(w.FileListBox, 0);
        QTest::keyRelease(w.FileListBox, Qt::Key_Down);
        QCOMPARE(f.services.errors, QStringList());
        QCOMPARE(w.Memo->text(), QStringLiteral("text"));

        w.NewFileSC->trigger();
        QTest::keyClicks(w.NewName, QStringLiteral("fresh"));
        QTest::mouseClick(w.NewOK, Qt::LeftButton);
        QCOMPARE(f.services.errors, QStringList());
        QCOMPARE(bytesOf(base + "/01/fresh.txt"), QByteArray());
        QCOMPARE(bytesOf(base + "/fresh.txt"), QByteArray("<missing>"));
    }

    // The active notebook's folder is missing or a file: a new note is refused with a
    // message that says why, and nothing is written anywhere.
    void newNoteOnlyInsideANotebook_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("file");
        QTest::newRow("01 a file from the start") << true << true;
        QTest::newRow("01 made a file later") << false << true;
        QTest::newRow("01 removed later") << false << false;
    }
    void newNoteOnlyInsideANotebook()
    {
        QFETCH(bool, atStart);
        QFETCH(bool, file);
        FormFixture f;
        if (atStart)
            f.write(QStringLiteral("01"), "in the way");
        TForm1 &w = f.start();
        if (!atStart) {
            QVERIFY(QDir(f.path(QStringLiteral("01"))).removeRecursively());
            if (file)
                f.write(QStringLiteral("01"), "in the way");
        }
        const QStringList before = filesUnder(f.base.path());

        w.NewFileSC->trigger();
        QTest::keyClicks(w.NewName, QStringLiteral("x"));
        QTest::mouseClick(w.NewOK, Qt::LeftButton);

        QCOMPARE(f.services.errors.size(), 1);
        QCOMPARE(f.services.errors.first(),
                 QStringLiteral("The notebook folder %1/01/ is missing or is not a folder; the "
                                "note was not created.")
                     .arg(f.base.path()));
        QCOMPARE(filesUnder(f.base.path()), before);
        QVERIFY(w.NewDialog->isVisible());
        QCOMPARE(w.NewName->text(), QStringLiteral("x"));
    }

    // Root may write any file, but a note without a write bit is read-only for root too: the
    // save is refused as for an immutable note and the edits stay.
    void noteWithoutWriteBitIsReadOnlyForRoot()
    {
        QCOMPARE(::geteuid(), 0u);
        NotesFixture f;
        f.write(QStringLiteral("01/locked.txt"), "old");
        const QByteArray note = native(f.path(QStringLiteral("01/locked.txt")));
        QCOMPARE(::chmod(note.constData(), 0444), 0);
        f.w->FileListBox->relist();
        f.click(QStringLiteral("locked"));
        f.type(QStringLiteral(" new"));
        f.w->SaveFile->trigger();
        QCOMPARE(f.services.errors, QStringList{QStringLiteral("Cannot create file ") +
                                                f.path(QStringLiteral("01/locked.txt")) + u'.'});
        QCOMPARE(bytesOf(note), QByteArray("old"));
        struct stat st;
        QCOMPARE(::stat(note.constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0444u);
        QCOMPARE(f.editor()->text(), QStringLiteral("old new"));
        QVERIFY(f.saveItemsEnabled());
    }

    // A drag offering both a file list and its text form, dropped anywhere on the window, the
    // editor included, copies the file into the tag folder and leaves the note alone.
    void fileDropsGoToTheTagFolder_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("editor") << "editor";
        QTest::newRow("new-note name") << "name";
        QTest::newRow("note list") << "list";
        QTest::newRow("window") << "window";
    }
    void fileDropsGoToTheTagFolder()
    {
        QFETCH(QString, target);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "note");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        const RemovedByBytes cleanup{f.base.path()};
        QTemporaryDir elsewhere;
        const RemovedByBytes elsewhereCleanup{elsewhere.path()};
        const QByteArray fileName = "dr\xE9p.txt";
        const QByteArray source = native(elsewhere.path()) + '/' + fileName;
        QVERIFY(putBytes(source, "tag\r\nfile"));
        auto *data = new QMimeData;
        const QByteArray url = "file://" + source.toPercentEncoding("/");
        data->setData(QStringLiteral("text/uri-list"), url + "\r\n");
        data->setText(QString::fromLatin1(url));
        const std::unique_ptr<QMimeData> owner(data);

        QWidget *on = target == QLatin1String("editor") ? f.w->Memo->viewport()
                      : target == QLatin1String("name") ? static_cast<QWidget *>(f.w->NewName)
                      : target == QLatin1String("list") ? f.w->FileListBox->viewport()
                                                        : static_cast<QWidget *>(f.w);
        dropOn(on, data);

        QCOMPARE(bytesOf(native(f.path(QStringLiteral("Tags/"))) + fileName),
                 QByteArray("tag\r\nfile"));
        QCOMPARE(f.w->TagList->entries().size(), 1);
        QCOMPARE(f.editor()->text(), QStringLiteral("note"));
        QCOMPARE(f.w->NewName->text(), QString());
        QVERIFY(!f.saveItemsEnabled());
        f.w->SaveFileClick();
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), QByteArray("note"));
        QCOMPARE(filesUnder(f.path(QStringLiteral("01"))), QStringList{QStringLiteral("a.txt")});
    }

    // "%00" in a dropped file's URL makes a name no file can have: the system would cut it at
    // the null byte and copy "secret" for "secret%00.png". Such an entry is refused and named
    // in the message, whatever else the drop carries; nothing of it reaches the note either.
    void nullByteInDroppedNameIsRefused_data()
    {
        QTest::addColumn<bool>("withGoodFile");
        QTest::newRow("alone") << false;
        QTest::newRow("beside a good file") << true;
    }
    void nullByteInDroppedNameIsRefused()
    {
        QFETCH(bool, withGoodFile);
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "note");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        QTemporaryDir elsewhere;
        QVERIFY(putBytes(native(elsewhere.filePath(QStringLiteral("secret"))), "private"));
        QVERIFY(putBytes(native(elsewhere.filePath(QStringLiteral("good.txt"))), "good"));
        const QByteArray folderUrl = "file://" + native(elsewhere.path()).toPercentEncoding("/");
        const QByteArray refused = folderUrl + "/secret%00.png";
        QByteArray list = refused + "\r\n";
        if (withGoodFile)
            list += folderUrl + "/good.txt\r\n";
        auto *data = new QMimeData;
        data->setData(QStringLiteral("text/uri-list"), list);
        data->setText(QString::fromLatin1(list));
        const std::unique_ptr<QMimeData> owner(data);

        dropOn(f.w->Memo->viewport(), data);

        QCOMPARE(filesUnder(f.path(QStringLiteral("Tags"))),
                 withGoodFile ? QStringList{QStringLiteral("good.txt")} : QStringList());
        QCOMPARE(f.services.messages.size(), 1);
        const QString message = f.services.messages.constFirst();
        QVERIFY2(message.startsWith(u"Copy|" + QString::fromLatin1(refused) + u": "),
                 qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("null byte")), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("good.txt")), qPrintable(message));
        QCOMPARE(f.editor()->text(), QStringLiteral("note"));
        QVERIFY(!f.saveItemsEnabled());
    }

    // Plain text dragged onto the editor is still the editor's to insert.
    void textDropsStayInTheEditor()
    {
        NotesFixture f;
        f.write(QStringLiteral("01/a.txt"), "note");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));
        auto *data = new QMimeData;
        data->setText(QStringLiteral("dropped "));
        const std::unique_ptr<QMimeData> owner(data);
        dropOn(f.w->Memo->viewport(), data);
        QVERIFY2(f.editor()->text().contains(QLatin1String("dropped ")),
                 qPrintable(f.editor()->text()));
        QVERIFY(f.saveItemsEnabled());
        QCOMPARE(filesUnder(f.path(QStringLiteral("Tags"))), QStringList());
    }

    // Characters that the text widgets would change (a no-break space into a space, U+2028
    // and U+2029 into line breaks, U+FDD0 and U+FDD1 into paragraph breaks, a byte that is
    // no character into nothing) come back exactly through cut and paste and through tag
    // insertion: what is saved is what was read, and what was inserted.
    void charactersKept_data()
    {
        QTest::addColumn<QByteArray>("character");
        QTest::newRow("U+00A0 no-break space") << QByteArray("\xC2\xA0");
        QTest::newRow("U+2028 line separator") << QByteArray("\xE2\x80\xA8");
        QTest::newRow("U+2029 paragraph separator") << QByteArray("\xE2\x80\xA9");
        QTest::newRow("U+FDD0") << QByteArray("\xEF\xB7\x90");
        QTest::newRow("U+FDD1") << QByteArray("\xEF\xB7\x91");
        QTest::newRow("invalid byte") << QByteArray("\xE9");
        QTest::newRow("invalid sequence") << QByteArray("\xED\xA0\x80");
    }
    void charactersKept()
    {
        QFETCH(QByteArray, character);
        NotesFixture f;
        const QByteArray note = "a" + character + "b\r\nc" + character;
        f.write(QStringLiteral("01/a.txt"), note);
        f.write(QStringLiteral("Tags/t.txt"), "t" + character + "g");
        f.w->FileListBox->relist();
        f.click(QStringLiteral("a"));

        // Cut all, paste it twice.
        f.w->Memo->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(f.w->Memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.w->Memo, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(f.editor()->text(), QString());
        // On a real X server the paste comes back from another process's clipboard.
        QProcess relay;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            relay.start(QStringLiteral(CLIPBOARD_RELAY), {});
            // The relay asks this process for the clipboard: wait with the event loop running.
            QTRY_VERIFY_WITH_TIMEOUT(relay.canReadLine(), 20000);
            QCOMPARE(relay.readLine(), QByteArray("ready\n"));
            QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        }
        const auto endRelay = qScopeGuard([&] {
            relay.closeWriteChannel();
            relay.waitForFinished(5000);
        });
        QTest::keyClick(f.w->Memo, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(f.w->Memo, Qt::Key_V, Qt::ControlModifier);
        f.w->SaveFile->trigger();
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), note + note);
        // Other programs get the characters themselves.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 ByteText::displayable(ByteText::decode(QByteArray(note).replace("\r\n", "\n"))));

        // A tag holding the character, inserted at the end.
        f.w->Tags->loadFile(f.path(QStringLiteral("Tags/t.txt")));
        f.w->Tags->setEnabled(true);
        f.w->Tags->setCurrentIndex(f.w->Tags->model()->index(0, 0));
        f.w->Memo->moveCursor(QTextCursor::End);
        f.w->InsertTag->trigger();
        QCOMPARE(f.services.errors, QStringList());
        f.w->SaveFile->trigger();
        QCOMPARE(f.read(QStringLiteral("01/a.txt")), note + note + "t" + character + "g");
    }
};

QTEST_MAIN(TestNoteFiles)
#include "tst_notefiles.moc"
