// libFuzzer target for the two formats that arrive from outside the program's own hands: the
// recovery copies found in the state folder at start-up and the file lists on the clipboard or
// in a drop.
//
// A recovery copy that decodes must encode to a file that decodes to the same copy, and hold
// exactly the bytes its header announces. A file list, read in either clipboard format, must
// give absolute paths without a null byte (those are refused, and shown without one), and
// putting those paths back on the clipboard must read back as the same paths and the same cut
// or copy.
//
// Run with tools/fuzz recovery, or by hand from the build: build-fuzz/fuzz/fuzz_recovery
// fuzz/recovery/corpus
#include "core/fileops.h"
#include "core/recoverystore.h"

#include <QMimeData>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void recoveryCopy(const QByteArray &file)
{
    RecoveryStore::Copy copy;
    if (!RecoveryStore::decode(file, &copy))
        return;
    check(file.endsWith(copy.bytes));
    RecoveryStore::Copy again;
    check(RecoveryStore::decode(RecoveryStore::encode(copy), &again));
    check(again.notePath == copy.notePath && again.notebook == copy.notebook &&
          again.name == copy.name && again.bytes == copy.bytes);
}

void fileList(const QByteArray &list, bool gnome)
{
    QMimeData data;
    data.setData(gnome ? QStringLiteral("x-special/gnome-copied-files")
                       : QStringLiteral("text/uri-list"),
                 list);
    const FileOps::ClipboardFiles files = FileOps::readClipboardData(&data);
    check(files.hasFileList);
    for (const QString &path : files.paths)
        check(path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0)));
    for (const QString &refused : files.refused)
        check(!refused.contains(QChar(0)));
    check(FileOps::refusals(files).size() == files.refused.size());
    if (files.paths.isEmpty())
        return;
    const std::unique_ptr<QMimeData> back(FileOps::clipboardData(files.paths, files.cut));
    const FileOps::ClipboardFiles read = FileOps::readClipboardData(back.get());
    check(read.paths == files.paths && read.cut == files.cut && read.refused.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says which format the rest is read as.
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        recoveryCopy(rest);
        break;
    case 1:
        fileList(rest, false);
        break;
    default:
        fileList(rest, true);
        break;
    }
    return 0;
}
