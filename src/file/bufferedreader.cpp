#include "file/bufferedreader.h"

#include "base/messages.h"
#include "codec/codec.h"
#include "file/contenthasher.h"
#include "file/originaltext.h"
#include "file/partdecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <unistd.h>

namespace vorni {

using namespace partdecoder;

namespace {

// A part read again had other bytes: the file changed while it was read, and the read
// starts again.
struct FileChanged
{
};

// Parts read ahead of the decoding, waiting for a thread.
constexpr size_t kMaxQueued = 2;
// Where a part looks back for its last line end before it takes another byte that
// may end a part.
constexpr qsizetype kLineEndWindow = 64 * 1024;

bool isLegacy(TextEncoding encoding)
{
    return encoding == TextEncoding::Cp932 || encoding == TextEncoding::EucJp || encoding == TextEncoding::Iso2022Jp;
}

// Jobs run on the global pool's free threads and on the caller's, which takes a job
// itself where too many wait (no free thread, or the decoding lags the reading): the
// parts read ahead stay few, and a caller on a pool thread never waits for a pool
// that is full. No job is left running once wait() returns.
class Crew
{
public:
    explicit Crew(std::atomic<bool> &stop) : m_stop(stop), m_maxHelpers(QThreadPool::globalInstance()->maxThreadCount()) {}
    ~Crew() { wait(); }
    Crew(const Crew &) = delete;
    Crew &operator=(const Crew &) = delete;

    void add(std::function<void()> job)
    {
        std::unique_lock lock(m_mutex);
        m_queue.push_back(std::move(job));
        while (m_queue.size() > kMaxQueued)
            runFront(lock);
        if (m_helpers < m_maxHelpers) {
            ++m_helpers;
            lock.unlock();
            if (!QThreadPool::globalInstance()->tryStart([this] { help(); })) {
                lock.lock();
                leave();
            }
        }
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        while (!m_queue.empty())
            runFront(lock);
        m_idle.wait(lock, [this] { return m_helpers == 0; });
    }
    // The first exception a job threw (the others were stopped then).
    std::exception_ptr error()
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    void runFront(std::unique_lock<std::mutex> &lock)
    {
        std::function<void()> job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            m_stop = true;
            lock.lock();
            if (!m_error)
                m_error = std::current_exception();
            return;
        }
        lock.lock();
    }
    void help()
    {
        std::unique_lock lock(m_mutex);
        while (!m_queue.empty())
            runFront(lock);
        leave();
    }
    void leave()
    {
        if (--m_helpers == 0)
            m_idle.notify_all();
    }

    std::atomic<bool> &m_stop;
    const int m_maxHelpers;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    int m_helpers = 0;
    std::exception_ptr m_error;
};

// The caller's progress callback, called by one thread at a time.
class Progress
{
public:
    Progress(const std::function<bool(qint64, qint64)> &callback, qint64 total, std::atomic<bool> &stop)
        : m_callback(callback), m_total(total), m_stop(stop)
    {
    }
    // Adds bytes done and tells the callback; once it says stop, everything stops.
    void add(qint64 bytes)
    {
        std::lock_guard lock(m_mutex);
        m_done += bytes;
        m_total = std::max(m_total, m_done);
        if (m_cancelled || !m_callback || m_stop)
            return;
        if (!m_callback(m_done, m_total)) {
            m_cancelled = true;
            m_stop = true;
        }
    }
    bool cancelled()
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

private:
    const std::function<bool(qint64, qint64)> &m_callback;
    qint64 m_total;
    std::atomic<bool> &m_stop;
    std::mutex m_mutex;
    qint64 m_done = 0;
    bool m_cancelled = false;
};

FileError unreadable(const QString &path)
{
    return FileError(FileError::Unreadable, messages::fileMissing(path));
}

// size bytes from offset, all of them (fewer mean the file changed meanwhile).
QByteArray readAt(int fd, qint64 offset, qsizetype size, const QString &path)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype have = 0; have < size;) {
        const ssize_t n = pread(fd, bytes.data() + have, size_t(size - have), off_t(offset + have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw unreadable(path);
        if (n == 0)
            throw FileChanged();
        have += n;
    }
    return bytes;
}

// The file in parts, in order, each ending just after a byte that may end one (its
// last line end where there is one near its end); the bytes hashed as they go by.
class PartSource
{
public:
    PartSource(int fd, const QString &path, qsizetype partBytes) : m_fd(fd), m_path(path), m_partBytes(std::max<qsizetype>(partBytes, 1)) {}

    // The next part's bytes, none at the end of the file.
    QByteArray next(qint64 &offset)
    {
        QByteArray bytes = std::move(m_carry);
        m_carry.clear();
        // Three bytes at least, so that the first part shows a BOM.
        qsizetype want = std::max<qsizetype>(m_partBytes, 3);
        for (;; want += m_partBytes) {
            fill(bytes, want);
            if (m_end)
                break;
            const qsizetype cut = cutIn(bytes);
            if (cut > 0) {
                m_carry = bytes.sliced(cut);
                bytes.truncate(cut);
                break;
            }
        }
        offset = m_offset;
        m_offset += bytes.size();
        m_hash.add(bytes);
        return bytes;
    }
    quint64 hash() const { return m_hash.value(); }
    qint64 size() const { return m_offset; }

private:
    void fill(QByteArray &bytes, qsizetype want)
    {
        qsizetype have = bytes.size();
        if (m_end || have >= want)
            return;
        bytes.resize(want);
        while (have < want) {
            const ssize_t n = pread(m_fd, bytes.data() + have, size_t(want - have), off_t(m_offset + have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw unreadable(m_path);
            if (n == 0) {
                m_end = true;
                break;
            }
            have += n;
        }
        bytes.truncate(have);
    }
    static qsizetype cutIn(const QByteArray &bytes)
    {
        const qsizetype n = bytes.size();
        const qsizetype window = std::min(n, kLineEndWindow);
        if (const void *lf = memrchr(bytes.constData() + n - window, '\n', size_t(window)))
            return static_cast<const char *>(lf) - bytes.constData() + 1;
        for (qsizetype i = n - 1; i >= 0; --i)
            if (endsAPart(uchar(bytes[i])))
                return i + 1;
        return 0;
    }

    const int m_fd;
    const QString &m_path;
    const qsizetype m_partBytes;
    qint64 m_offset = 0;
    bool m_end = false;
    QByteArray m_carry;
    StreamingHash m_hash;
};

struct Part
{
    qint64 offset = 0;
    qsizetype size = 0;
    // A BOM before the text.
    qsizetype skip = 0;
    quint64 hash = 0;
    // What the choice of encoding asks of each part.
    bool high = false;
    bool utf8 = false;
    bool isoEscape = false;
    bool cp932Known = false;
    bool cp932 = false;
    JapaneseCounts cp932Counts;
    bool eucKnown = false;
    bool euc = false;
    JapaneseCounts eucCounts;
    DecodedPart decoded;
};

// One read of a file. The parts are decoded as they come in, in the encoding their
// own bytes suggest; once every part has been seen the file's encoding is chosen as
// decodeText chooses it, and the parts read otherwise are read again and decoded anew.
class FileRead
{
public:
    FileRead(const QString &path, std::optional<TextEncoding> encoding, const std::function<bool(qint64, qint64)> &progress,
             const ReadTuning &tuning)
        : m_path(path), m_given(encoding), m_callback(progress), m_tuning(tuning)
    {
        // UTF-8 with BOM or without is what the file's first bytes say.
        if (m_given == TextEncoding::Utf8Bom)
            m_given = TextEncoding::Utf8;
    }

    BufferedText run()
    {
        const QFileInfo info(m_path);
        if (info.exists() && !info.isFile())
            throw FileError(FileError::NotRegularFile, messages::fileNotRegular(m_path));
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw unreadable(m_path);
        if (file.size() > kMaxTextFileBytes)
            throw FileError(FileError::TooLarge, messages::fileTooLarge(m_path, kMaxTextFileBytes / (1024 * 1024)));
        // The stamp is the opened file's, taken before its bytes are read: a write
        // meanwhile shows at the next check as another time.
        const FileStamp opened = stampOfOpenFile(file.handle());
        m_fd = file.handle();
        Progress progress(m_callback, file.size(), m_stop);
        m_progress = &progress;
        PartSource source(m_fd, m_path, m_tuning.partBytes);
        m_source = &source;

        if (m_given == TextEncoding::Iso2022Jp)
            readIsoInOrder();
        else
            readInParallel();
        checkStopped();
        const TextEncoding encoding = choose();
        checkStopped();

        BufferedText out;
        out.encoding = encoding;
        LineEnds ends;
        bool fresh = true;
        for (const std::unique_ptr<Part> &part : m_parts) {
            ends.add(part->decoded.ends);
            fresh = fresh && (part->decoded.reading == Reading::Ascii ? asciiReadsAsItself(encoding) : part->decoded.fresh);
            out.buffer.append(std::move(part->decoded.text));
        }
        out.lineEnd = ends.first;
        out.mixedLineEnds = ends.mixed();
        // The bytes as read are kept only where a fresh encoding would not give them
        // back; then the whole file is read once more beside its text.
        if (isLegacy(encoding) && (out.mixedLineEnds || !fresh)) {
            const QByteArray bytes = readAt(m_fd, 0, source.size(), m_path);
            if (contentHash(bytes) != source.hash())
                throw FileChanged();
            progress.add(0);
            checkStopped();
            // With U+2029 for each line break, as pair() makes it; a U+2029 of the text
            // itself makes pair() refuse, and so here.
            QString text = out.buffer.joined(u"\u2029");
            if (text.count(QChar(0x2029)) == out.buffer.lineCount() - 1)
                out.original = OriginalText::pairLines(std::move(text), bytes, encoding);
        }
        out.stamp = opened;
        if (out.stamp.exists)
            out.stamp.contentHash = source.hash();
        return out;
    }

private:
    bool stopped() const { return m_stop.load(std::memory_order_relaxed); }

    DecodeOptions options(bool count = false) const
    {
        DecodeOptions o;
        o.count = count;
        o.stop = &m_stop;
        return o;
    }

    void checkStopped()
    {
        if (m_progress->cancelled())
            throw ReadCancelled();
        if (m_error)
            std::rethrow_exception(m_error);
        if (m_bad)
            throw badBytes();
    }

    FileError badBytes() const
    {
        if (!m_given)
            return FileError(FileError::BadBytes, messages::fileInNoEncoding(m_path));
        return FileError(FileError::BadBytes, messages::fileNotInEncoding(m_path, encodingName(*m_given)));
    }

    void markBad()
    {
        if (!stopped()) {
            m_bad = true;
            m_stop = true;
        }
    }

    Part *newPart(qint64 offset, const QByteArray &bytes)
    {
        auto part = std::make_unique<Part>();
        part->offset = offset;
        part->size = bytes.size();
        if (m_parts.empty()) {
            const bool bom = bytes.startsWith(kUtf8Bom);
            if (!m_given && bom)
                m_bom = true;
            if (m_given == TextEncoding::Utf8 || m_given == TextEncoding::Utf8Bom)
                m_given = bom ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
            if (bom && (m_bom || m_given == TextEncoding::Utf8Bom))
                part->skip = kUtf8Bom.size();
        }
        m_parts.push_back(std::move(part));
        return m_parts.back().get();
    }

    void readInParallel()
    {
        Crew crew(m_stop);
        for (;;) {
            if (stopped())
                break;
            qint64 offset = 0;
            QByteArray bytes = m_source->next(offset);
            if (bytes.isEmpty())
                break;
            Part *part = newPart(offset, bytes);
            crew.add([this, part, bytes] {
                // Only a choice of encoding reads parts again (the bytes kept as read
                // are checked against the whole file's hash).
                if (!m_given && !m_bom)
                    part->hash = contentHash(bytes);
                firstLook(*part, QByteArrayView(bytes).sliced(part->skip));
                m_progress->add(part->size);
            });
        }
        crew.wait();
        keepError(crew);
    }

    // ISO-2022-JP carries its shift state from line to line: its parts go in order,
    // each decoded once the next has been read (the last one closes the stream).
    void readIsoInOrder()
    {
        IsoStreams iso;
        QByteArray pending;
        Part *part = nullptr;
        for (;;) {
            if (stopped())
                return;
            qint64 offset = 0;
            QByteArray bytes = m_source->next(offset);
            if (part) {
                if (!decodeIso(*part, pending, iso, bytes.isEmpty()))
                    return markBad();
                m_progress->add(part->size);
            }
            if (bytes.isEmpty())
                return;
            part = newPart(offset, bytes);
            pending = std::move(bytes);
        }
    }

    bool decodeIso(Part &part, const QByteArray &bytes, IsoStreams &iso, bool last)
    {
        DecodeOptions o = options();
        o.iso = &iso;
        o.last = last;
        DecodedPart decoded = decodePart(bytes, Reading::Iso2022Jp, o);
        if (!decoded.valid)
            return false;
        part.decoded = std::move(decoded);
        return true;
    }

    void firstLook(Part &part, QByteArrayView bytes)
    {
        if (m_bom || m_given) {
            const Reading reading = m_bom ? Reading::Utf8 : readingOf(*m_given);
            part.decoded = decodePart(bytes, reading, options());
            if (!part.decoded.valid)
                markBad();
            return;
        }
        part.high = hasHighByte(bytes);
        if (!part.high) {
            part.isoEscape = hasIsoEscape(bytes);
            part.utf8 = true;
            part.cp932Known = part.cp932 = asciiReadsAsItself(TextEncoding::Cp932);
            part.eucKnown = part.euc = asciiReadsAsItself(TextEncoding::EucJp);
            part.decoded = decodePart(bytes, Reading::Ascii, options());
            return;
        }
        part.utf8 = isValidUtf8(bytes);
        if (part.utf8) {
            part.decoded = decodePart(bytes, Reading::Utf8, options());
            return;
        }
        lookAsLegacy(part, bytes);
    }

    // CP932 and, where that reading fails or shows what EUC-JP read as CP932 shows,
    // EUC-JP: the part keeps the reading that would win were it the whole file.
    void lookAsLegacy(Part &part, QByteArrayView bytes)
    {
        DecodedPart cp932 = decodePart(bytes, Reading::Cp932, options(true));
        part.cp932Known = true;
        part.cp932 = cp932.valid;
        part.cp932Counts = cp932.counts;
        DecodedPart euc;
        if (!cp932.valid || cp932.counts.halfWidth > 0 || cp932.counts.privateUse > 0) {
            euc = decodePart(bytes, Reading::EucJp, options(true));
            part.eucKnown = true;
            part.euc = euc.valid;
            part.eucCounts = euc.counts;
        }
        if (cp932.valid && !(euc.valid && readsBetterAsEucJp(euc.counts, cp932.counts)))
            part.decoded = std::move(cp932);
        else if (euc.valid)
            part.decoded = std::move(euc);
        else
            markBad(); // high bytes that are neither UTF-8, CP932 nor EUC-JP: no encoding reads the file
    }

    void keepError(Crew &crew)
    {
        if (!m_error)
            m_error = crew.error();
    }

    // Reads the parts that pass again (in parallel), checking that their bytes stayed.
    void again(const std::function<bool(const Part &)> &which, const std::function<void(Part &, QByteArrayView)> &work)
    {
        Crew crew(m_stop);
        for (const std::unique_ptr<Part> &p : m_parts) {
            if (stopped())
                break;
            if (!which(*p))
                continue;
            Part *part = p.get();
            crew.add([this, part, &work] {
                if (stopped())
                    return;
                const QByteArray bytes = readAt(m_fd, part->offset, part->size, m_path);
                if (contentHash(bytes) != part->hash)
                    throw FileChanged();
                work(*part, QByteArrayView(bytes).sliced(part->skip));
                m_progress->add(0);
            });
        }
        crew.wait();
        keepError(crew);
        checkStopped();
    }

    TextEncoding choose()
    {
        if (m_bom)
            return TextEncoding::Utf8Bom;
        if (m_given)
            return *m_given;
        bool high = false, utf8 = true, iso = false;
        for (const std::unique_ptr<Part> &part : m_parts) {
            high = high || part->high;
            utf8 = utf8 && part->utf8;
            iso = iso || part->isoEscape;
        }
        TextEncoding encoding;
        if (high && utf8)
            encoding = TextEncoding::Utf8;
        else if (!high)
            encoding = iso && readAsIso() ? TextEncoding::Iso2022Jp : TextEncoding::Cp932;
        else
            encoding = chooseLegacy();
        checkStopped();
        again([encoding](const Part &part) { return !readsAs(part.decoded.reading, encoding); },
              [this, encoding](Part &part, QByteArrayView bytes) {
                  part.decoded = decodePart(bytes, readingOf(encoding), options());
                  if (!part.decoded.valid && !stopped())
                      throw FileChanged();
              });
        return encoding;
    }

    // 7-bit bytes with escapes of ISO-2022-JP: decoded in order, replacing the parts'
    // ASCII readings as it goes (those it reached are read again where it fails).
    bool readAsIso()
    {
        IsoStreams iso;
        for (size_t i = 0; i < m_parts.size(); ++i) {
            if (stopped())
                return false;
            Part &part = *m_parts[i];
            const QByteArray bytes = readAt(m_fd, part.offset, part.size, m_path);
            if (contentHash(bytes) != part.hash)
                throw FileChanged();
            if (!decodeIso(part, bytes, iso, i + 1 == m_parts.size()))
                return false;
            m_progress->add(0);
        }
        return true;
    }

    TextEncoding chooseLegacy()
    {
        again([](const Part &part) { return !part.cp932Known; }, [this](Part &part, QByteArrayView bytes) { lookAsLegacy(part, bytes); });
        bool cp932 = true;
        JapaneseCounts cp932Counts;
        for (const std::unique_ptr<Part> &part : m_parts) {
            cp932 = cp932 && part->cp932;
            cp932Counts.add(part->cp932Counts);
        }
        // EUC-JP read as CP932 turns into half-width katakana or private-use
        // characters; without either, CP932 stands.
        const bool tryEuc = !cp932 || cp932Counts.halfWidth > 0 || cp932Counts.privateUse > 0;
        bool euc = false;
        JapaneseCounts eucCounts;
        if (tryEuc) {
            again([](const Part &part) { return !part.eucKnown; },
                  [this](Part &part, QByteArrayView bytes) {
                      DecodeOptions o = options(true);
                      o.checkFresh = false;
                      const DecodedPart decoded = decodePart(bytes, Reading::EucJp, o);
                      part.eucKnown = true;
                      part.euc = decoded.valid;
                      part.eucCounts = decoded.counts;
                  });
            euc = true;
            for (const std::unique_ptr<Part> &part : m_parts) {
                euc = euc && part->euc;
                eucCounts.add(part->eucCounts);
            }
        }
        if (cp932 && euc && readsBetterAsEucJp(eucCounts, cp932Counts))
            cp932 = false;
        if (cp932)
            return TextEncoding::Cp932;
        if (euc)
            return TextEncoding::EucJp;
        throw badBytes();
    }

    const QString &m_path;
    std::optional<TextEncoding> m_given;
    const std::function<bool(qint64, qint64)> &m_callback;
    const ReadTuning m_tuning;
    int m_fd = -1;
    Progress *m_progress = nullptr;
    PartSource *m_source = nullptr;
    bool m_bom = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_bad{false};
    std::exception_ptr m_error;
    std::vector<std::unique_ptr<Part>> m_parts;
};

} // namespace

BufferedText readTextFileInto(const QString &path, std::optional<TextEncoding> encoding,
                              const std::function<bool(qint64, qint64)> &progress, const ReadTuning &tuning)
{
    // A file another program rewrites while it is read is read again from its start.
    for (int attempt = 1;; ++attempt) {
        try {
            return FileRead(path, encoding, progress, tuning).run();
        } catch (const FileChanged &) {
            if (attempt == 3)
                throw unreadable(path);
        }
    }
}

BufferedText readTextFileInto(const QString &path, std::optional<TextEncoding> encoding,
                              const std::function<bool(qint64, qint64)> &progress)
{
    return readTextFileInto(path, encoding, progress, ReadTuning());
}

} // namespace vorni
