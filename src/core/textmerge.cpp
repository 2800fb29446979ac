#include "core/textmerge.h"

#include "core/bytetext.h"
#include "core/failure.h"
#include "core/lazylibrary.h"
#include "core/libgit2functions.h"

#include <git2.h>

namespace TextMerge {

namespace {

// Most runs merge nothing: libgit2, with the TLS, SSH and Kerberos libraries it brings, is
// loaded when the first merge needs it.
struct Libgit2
{
    static constexpr const char *soname = LIBGIT2_SONAME;
    static constexpr std::string_view functions[] = {LIBGIT2_FUNCTIONS(LAZY_NAME)};
};

LazyApi<Libgit2> &git2()
{
    static LazyApi<Libgit2> library;
    return library;
}

// libgit2 sets up its allocator and global state once per process; the merge of a file in
// memory needs nothing more. The matching shutdown is left to the end of the process.
void ensureLibrary()
{
    static const int initialised = LAZY_FUNCTION(git2(), git_libgit2_init)();
    Q_UNUSED(initialised);
}

git_merge_file_input input(const QByteArray &bytes)
{
    git_merge_file_input in;
    LAZY_FUNCTION(git2(), git_merge_file_input_init)(&in, GIT_MERGE_FILE_INPUT_VERSION);
    in.ptr = bytes.constData();
    in.size = size_t(bytes.size());
    return in;
}

} // namespace

Merged merge(const QString &base, const QString &ours, const QString &theirs)
{
    ensureLibrary();
    const QByteArray baseBytes = ByteText::encode(base);
    const QByteArray ourBytes = ByteText::encode(ours);
    const QByteArray theirBytes = ByteText::encode(theirs);
    const git_merge_file_input baseIn = input(baseBytes);
    const git_merge_file_input ourIn = input(ourBytes);
    const git_merge_file_input theirIn = input(theirBytes);
    git_merge_file_options options;
    LAZY_FUNCTION(git2(), git_merge_file_options_init)(&options, GIT_MERGE_FILE_OPTIONS_VERSION);
    git_merge_file_result result{};
    if (LAZY_FUNCTION(git2(), git_merge_file)(&result, &baseIn, &ourIn, &theirIn, &options) != 0) {
        const git_error *error = LAZY_FUNCTION(git2(), git_error_last)();
        throw Failure(QStringLiteral("The change made elsewhere could not be merged: %1")
                          .arg(QString::fromUtf8(error ? error->message : "unknown error")));
    }
    Merged merged;
    merged.clean = result.automergeable != 0;
    if (merged.clean)
        merged.text = ByteText::decode(QByteArrayView(result.ptr, qsizetype(result.len)));
    LAZY_FUNCTION(git2(), git_merge_file_result_free)(&result);
    return merged;
}

Decision decide(const QString &base, const QString &ours, bool edited, const QString &theirs)
{
    if (theirs == ours)
        return {Outcome::InStep, ours};
    if (!edited)
        return {Outcome::Reloaded, theirs};
    if (theirs == base)
        return {Outcome::Kept, ours};
    // Edits that undid themselves leave the editor at base: the file's text is all there is.
    if (ours == base)
        return {Outcome::Reloaded, theirs};
    Merged merged = merge(base, ours, theirs);
    if (!merged.clean)
        return {Outcome::Conflict, ours};
    return {Outcome::Merged, std::move(merged.text)};
}

QString otherSideCaption(const QString &caption, const QDateTime &when, int attempt)
{
    QString name = QStringLiteral("%1 (changed elsewhere %2)")
                       .arg(caption, when.toString(QStringLiteral("yyyy-MM-dd HHmmss")));
    if (attempt > 1)
        name.insert(name.size() - 1, QStringLiteral(" %1").arg(attempt));
    return name;
}

} // namespace TextMerge
