/*
 * Tests the built-in picture, the JPEG decoder, the window icon and the modal window that shows
 * the picture. Decoder tests compare pixels with Qt's own reader, or feed in damaged copies of the
 * built-in picture and check the text of the Failure thrown. Window tests go through
 * openAndInspect, which starts timers before the blocking showAboutBox call and examines the box
 * from inside its modal loop. What they learn is copied into locals and checked once the box has
 * closed.
 */
#include "about/aboutbox.h"
#include "about/appresources.h"
#include "about/jpegdecoder.h"
#include "core/failure.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// Returns an empty array when Qt cannot write JPEG, so callers test for that before using the
// bytes.
QByteArray encodeWithQt(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(image))
        return {};
    return bytes;
}

// A picture whose every pixel differs from its neighbours, so a swapped channel, a wrong row
// stride or a shifted row shows up in a comparison.
QImage patternImage(int width, int height, QImage::Format format)
{
    // Painted in RGB32 and converted last, so one formula serves the colour and grey formats. At
    // 37 x 11, pixel (1,0) is (6,0,7) and pixel (0,1) is (0,23,13): red follows the column, green
    // the row, and blue mixes both.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * 7 + y * 13) % 256));
    return image.convertToFormat(format);
}

// Rewrites one 16-bit field of the baseline frame header (SOF0) of a JPEG file.
QByteArray patchFrameHeader(QByteArray bytes, int offsetInSegment, int value, int size = 2)
{
    // Offsets count from the marker's 0xFF byte. The array was passed by value, so the caller's
    // picture stays intact and patches can be nested.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    Q_ASSERT(frame > 0);
    if (size == 1) {
        bytes[frame + offsetInSegment] = char(value);
    } else {
        // JPEG stores 16-bit fields high byte first: 65000 is 0xFDE8, written as FD then E8.
        bytes[frame + offsetInSegment] = char(value >> 8);
        bytes[frame + offsetInSegment + 1] = char(value & 0xFF);
    }
    return bytes;
}

// Both flags start false, so a run in which the probe met no box reports neither finding nor
// destruction.
struct Opened
{
    bool found = false;     // an AboutBox was the active modal window while exec ran
    bool destroyed = false; // and it was gone once showAboutBox returned
};

// Opens the box, runs `inspect` on it from inside its modal loop, then closes it with the
// window's close command. A box that never closes is shut after a few seconds so a failing
// test cannot hang the run.
Opened openAndInspect(QWidget *parent, const QByteArray &jpeg,
                      const std::function<void(AboutBox *)> &inspect)
{
    Opened opened;
    // Turns null by itself when the box is deleted, which is how destruction is noticed without
    // touching freed memory.
    QPointer<AboutBox> box;
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The cast gives null when another widget, or none, is modal; inspect is then skipped.
        box = qobject_cast<AboutBox *>(QApplication::activeModalWidget());
        opened.found = box;
        if (box)
            inspect(box);
        // Checked again because inspect may run the event loop, during which the box can go away.
        if (box)
            box->close();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    // Both timers must be running before showAboutBox, which does not return until the box closes.
    // The zero timeout fires once the modal loop handles events.
    probe.start(0);
    giveUp.start(5000);
    showAboutBox(parent, jpeg);
    // The pointer is also null when no box was ever seen, so found has to hold as well.
    opened.destroyed = opened.found && box.isNull();
    return opened;
}

} // namespace

// The About picture, its decoder and the About window.
class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. A slot ending in _data is not a test itself
    // but supplies the rows for the slot of the same name without the suffix.
    void builtInPictureHasItsSize();
    void decodesLikeQtsReader_data();
    void decodesLikeQtsReader();
    void damagedPictureFails_data();
    void damagedPictureFails();
    void windowIconHasEverySize();

    void boxShowsOnlyThePictureInAFixedModalFrame();
    void boxTakesAnotherPicturesSize();
    void boxIsCentredOnTheScreenNotOnTheParent();
    void keysLeaveTheBoxOpen_data();
    void keysLeaveTheBoxOpen();
    void everyOpenBuildsANewBoxAndDestroysIt();
    void damagedPictureOpensNoWindow();
    void focusReturnsToTheParentsFocusWidget();
};

void TestAbout::builtInPictureHasItsSize()
{
    const QImage picture = JpegDecoder::decode(AppResources::aboutPicture());
    // The same size is expected in decodesLikeQtsReader_data and in the modal frame test, so a new
    // picture means changing all three.
    QCOMPARE(picture.size(), QSize(250, 298));
    QCOMPARE(picture.format(), QImage::Format_RGB888);
}

void TestAbout::decodesLikeQtsReader_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QSize>("size");

    QTest::newRow("built-in picture") << AppResources::aboutPicture() << QSize(250, 298);
    // Odd widths give rows whose byte length is not a multiple of four: QImage pads them.
    QTest::newRow("odd-sized colour, subsampled chroma")
        << encodeWithQt(patternImage(37, 11, QImage::Format_RGB32)) << QSize(37, 11);
    // The decoder must expand a single component to RGB888 too: 13 pixels take 39 bytes, padded to
    // 40 in a QImage row.
    QTest::newRow("grey, one component")
        << encodeWithQt(patternImage(13, 9, QImage::Format_Grayscale8)) << QSize(13, 9);
    // Far smaller than the 8 x 8 block JPEG codes in, so the decoder must drop the block's filler.
    QTest::newRow("one pixel") << encodeWithQt(patternImage(1, 1, QImage::Format_RGB32))
                               << QSize(1, 1);
}

void TestAbout::decodesLikeQtsReader()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QSize, size);
    QVERIFY2(!jpeg.isEmpty(), "Qt's JPEG plugin could not write the test picture");

    QImage reference = QImage::fromData(jpeg, "JPEG");
    if (reference.isNull())
        QSKIP("Qt's JPEG plugin is not installed");
    // Brought to the decoder's output format, so a grey reference is compared channel by channel
    // like a colour one.
    reference = reference.convertToFormat(QImage::Format_RGB888);

    const QImage decoded = JpegDecoder::decode(jpeg);
    // Checked before the loops, which run over the expected size and would otherwise read outside
    // a smaller decoded image.
    QCOMPARE(decoded.size(), size);
    QCOMPARE(decoded.format(), QImage::Format_RGB888);
    // Both run libjpeg with its default accurate IDCT and fancy upsampling, so every byte
    // should agree; allow one step of rounding in case a build picks another IDCT.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb ours = decoded.pixel(x, y);
            const QRgb theirs = reference.pixel(x, y);
            // The tolerance holds for each channel separately: 120 against 121 passes, 120 against
            // 122 fails. QFAIL returns at the first bad pixel, so one row gives one message.
            if (qAbs(qRed(ours) - qRed(theirs)) > 1 || qAbs(qGreen(ours) - qGreen(theirs)) > 1 ||
                qAbs(qBlue(ours) - qBlue(theirs)) > 1)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(ours, 8, 16)
                                     .arg(theirs, 8, 16)));
        }
    }
}

void TestAbout::damagedPictureFails_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QString>("complaint");

    const QByteArray good = AppResources::aboutPicture();
    const QString premature = QStringLiteral("Premature end of JPEG file");

    QTest::newRow("empty") << QByteArray() << QStringLiteral("Empty input file");
    // The explicit length of 10 keeps the zero bytes, where a plain C string would end at the
    // first. The complaint quotes the first two bytes, G (0x47) and I (0x49).
    QTest::newRow("garbage header") << QByteArray("GIF89a\x01\x00\x01\x00", 10)
                                    << QStringLiteral("Not a JPEG file: starts with 0x47 0x49");
    QTest::newRow("start marker only") << good.left(2) << premature;
    QTest::newRow("cut inside the headers") << good.left(200) << premature;
    QTest::newRow("cut inside the picture data") << good.left(good.size() / 2) << premature;
    // libjpeg itself only warns about a missing end and carries on, so this row and the cut
    // picture data require the decoder to treat that warning as a failure.
    QTest::newRow("end marker missing") << good.chopped(2) << premature;
    // SOF0 segment: marker (2), length (2), precision (1), height (2), width (2).
    QTest::newRow("zero width") << patchFrameHeader(good, 7, 0)
                                << QStringLiteral("Empty JPEG image");
    // Precision is a single byte at offset 4, hence the size argument of 1; a two-byte write would
    // spill into the height.
    QTest::newRow("12-bit samples")
        << patchFrameHeader(good, 4, 12, 1) << QStringLiteral("Unsupported JPEG data precision 12");
    // Height is patched at offset 5 and width at 7. 65000 stays under libjpeg's own limit of
    // 65500, so the refusal has to come from the decoder; as RGB888 the image would need about
    // 12.7 GB. The data is also cut in half, yet the complaint must be about size.
    QTest::newRow("claims 65000 x 65000 pixels")
        << patchFrameHeader(patchFrameHeader(good.left(good.size() / 2), 5, 65000), 7, 65000)
        << QStringLiteral("65000 x 65000 pixels is too large");
}

void TestAbout::damagedPictureFails()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QString, complaint);

    try {
        const QImage image = JpegDecoder::decode(jpeg);
        QFAIL(qPrintable(QStringLiteral("decoded a %1 x %2 image from damaged data")
                             .arg(image.width())
                             .arg(image.height())));
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().startsWith(QStringLiteral("Cannot decode the picture: ")),
                 qPrintable(failure.message()));
        // Looks for a part of the message, since rows give just the text that tells one failure
        // from another.
        QVERIFY2(failure.message().contains(complaint), qPrintable(failure.message()));
    }
}

void TestAbout::windowIconHasEverySize()
{
    const QIcon icon = AppResources::windowIcon();
    QVERIFY(!icon.isNull());
    // The pixmap check alone is not enough: QIcon scales larger pictures down, so a missing 48
    // could be made from the 64.
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {32, 48, 64, 128, 256}) {
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
    }
}

void TestAbout::boxShowsOnlyThePictureInAFixedModalFrame()
{
    QWidget parent;
    parent.show();
    const QImage expected = JpegDecoder::decode(AppResources::aboutPicture());

    // Copied out in the callback because the box is gone when openAndInspect returns. The checks
    // also wait until then, since a failing QVERIFY inside the lambda would leave just the lambda.
    QString title;
    bool modal = false;
    QSize client, minimum, maximum;
    Qt::WindowFlags flags;
    QImage shown;
    QWidget *owner = nullptr;
    const Opened opened = openAndInspect(&parent, AppResources::aboutPicture(), [&](AboutBox *box) {
        title = box->windowTitle();
        modal = box->isModal() && box->windowModality() == Qt::ApplicationModal;
        client = box->rect().size();
        minimum = box->minimumSize();
        maximum = box->maximumSize();
        flags = box->windowFlags();
        owner = box->parentWidget();
        // Converted to the format decode returns, so the images can be compared whole.
        shown = box->grab().toImage().convertToFormat(QImage::Format_RGB888);
    });

    QVERIFY(opened.found);
    QCOMPARE(title, QStringLiteral("About ..."));
    QVERIFY(modal);
    QCOMPARE(owner, &parent);
    QCOMPARE(client, QSize(250, 298));
    QCOMPARE(minimum, QSize(250, 298));
    QCOMPARE(maximum, QSize(250, 298));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    // The picture fills the client area from its top-left pixel: no frame, margin or bar.
    QCOMPARE(shown, expected);
}

// A picture of another size shows that the box takes its dimensions from the data and not from
// constants. It also covers opening without a parent.
void TestAbout::boxTakesAnotherPicturesSize()
{
    const QByteArray jpeg = encodeWithQt(patternImage(40, 30, QImage::Format_RGB32));
    QVERIFY(!jpeg.isEmpty());
    QSize client, minimum, maximum;
    const Opened opened = openAndInspect(nullptr, jpeg, [&](AboutBox *box) {
        client = box->rect().size();
        minimum = box->minimumSize();
        maximum = box->maximumSize();
    });
    QVERIFY(opened.found);
    QCOMPARE(client, QSize(40, 30));
    QCOMPARE(minimum, QSize(40, 30));
    QCOMPARE(maximum, QSize(40, 30));
}

void TestAbout::boxIsCentredOnTheScreenNotOnTheParent()
{
    QWidget parent;
    parent.setGeometry(0, 0, 120, 90);
    parent.show();
    const QRect screen = parent.screen()->availableGeometry();
    // Keeps the two possible centres apart: the parent's is at (59,44), while a screen over 400
    // wide and high, starting at 0,0, has its centre at 200 or beyond.
    QVERIFY(screen.width() > 400 && screen.height() > 400);

    QRect frame;
    const Opened opened = openAndInspect(&parent, AppResources::aboutPicture(),
                                         [&](AboutBox *box) { frame = box->frameGeometry(); });
    QVERIFY(opened.found);
    // One pixel of slack covers the rounding of centres when a width or height is even.
    QVERIFY2(qAbs(frame.center().x() - screen.center().x()) <= 1 &&
                 qAbs(frame.center().y() - screen.center().y()) <= 1,
             qPrintable(QStringLiteral("box centre %1,%2, screen centre %3,%4")
                            .arg(frame.center().x())
                            .arg(frame.center().y())
                            .arg(screen.center().x())
                            .arg(screen.center().y())));
}

void TestAbout::keysLeaveTheBoxOpen_data()
{
    // In an ordinary QDialog Esc rejects, and Return or Enter presses a default button, so a box
    // built on one must suppress these.
    QTest::addColumn<int>("key");
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestAbout::keysLeaveTheBoxOpen()
{
    QFETCH(int, key);
    QWidget parent;
    parent.show();

    bool openAfterKey = false;
    const Opened opened = openAndInspect(&parent, AppResources::aboutPicture(), [&](AboutBox *box) {
        QTest::keyClick(box, Qt::Key(key));
        // Lets a close that was merely queued by the key take effect before the box is looked at.
        QCoreApplication::processEvents();
        openAfterKey = box->isVisible() && QApplication::activeModalWidget() == box;
    });
    QVERIFY(opened.found);
    QVERIFY(openAfterKey);
    QVERIFY(opened.destroyed);
}

void TestAbout::everyOpenBuildsANewBoxAndDestroysIt()
{
    QWidget parent;
    parent.show();
    for (int round = 1; round <= 2; ++round) {
        bool fresh = false;
        const Opened opened =
            openAndInspect(&parent, AppResources::aboutPicture(), [&](AboutBox *box) {
                // The mark would still be there in round 2 if the box were reused. Comparing
                // addresses would not do, as a new box may be allocated where the old one was.
                fresh = !box->property("seen").isValid();
                box->setProperty("seen", true);
            });
        QVERIFY2(opened.found, qPrintable(QString::number(round)));
        QVERIFY2(fresh, qPrintable(QString::number(round)));
        // Closing ended exec() and the box went with it: nothing is left to reuse.
        QVERIFY2(opened.destroyed, qPrintable(QString::number(round)));
        QVERIFY(parent.findChildren<AboutBox *>().isEmpty());
    }
}

void TestAbout::damagedPictureOpensNoWindow()
{
    QWidget parent;
    parent.show();
    const QByteArray damaged = AppResources::aboutPicture().left(1000);

    // Should a box open after all, shut it so the test fails instead of hanging.
    bool appeared = false;
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            appeared = true;
            modal->close();
        }
    });
    // Started before the call, as in openAndInspect. If the exception comes before any event loop
    // runs, the probe does not fire and appeared stays false.
    probe.start(0);
    QVERIFY_THROWS_EXCEPTION(Failure, showAboutBox(&parent, damaged));
    QVERIFY(!appeared);
    QVERIFY(parent.findChildren<AboutBox *>().isEmpty());
}

void TestAbout::focusReturnsToTheParentsFocusWidget()
{
    QWidget parent;
    auto *layout = new QVBoxLayout(&parent);
    auto *first = new QLineEdit(QStringLiteral("first"), &parent);
    auto *second = new QLineEdit(QStringLiteral("second"), &parent);
    layout->addWidget(first);
    layout->addWidget(second);
    parent.show();
    parent.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&parent));
    // The second box is used because the first could get the focus by default, which would hide a
    // failure to restore it.
    second->setFocus();
    second->setCursorPosition(3);
    QTRY_COMPARE(QApplication::focusWidget(), second);

    bool boxActive = false;
    const Opened opened = openAndInspect(&parent, AppResources::aboutPicture(), [&](AboutBox *box) {
        // Waits in a nested event loop for the window system to activate the box. The 2000 ms must
        // stay below the 5000 ms after which openAndInspect shuts the box.
        QTRY_IMPL(QApplication::activeWindow() == box, 2000);
        boxActive = QApplication::activeWindow() == box;
    });
    QVERIFY(opened.found);
    QVERIFY(boxActive);
    // The window remembers its focus widget even while inactive, so this can be checked at once;
    // the application's focus returns with activation and needs the retry.
    QCOMPARE(parent.focusWidget(), second);
    QTRY_COMPARE(QApplication::focusWidget(), second);
    // Regaining the focus must not move the cursor or select the text, as arriving by Tab would.
    QCOMPARE(second->cursorPosition(), 3);
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
