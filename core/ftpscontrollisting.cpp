// FtpsControl's listings: the data cut into lines and read on the listing
// threads in ordered jobs (orderedworkers.h), or on the control's thread,
// and the entries handed on, in the order they came, to the consumer that is
// set: a ListedLineStage, a ListedLine sink, a DirList sink, or else the
// DirList signal. Lines are read by the parser of listparser.h. Also the
// fileTime texts of ListedEntry and ListedLine.

#include "core/ftpscontrol_p.h"
#include "core/listingtext_p.h"

#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace tb {

using namespace listingtext;

namespace {

// The listing threads for the processors this process may use: one is
// left to the control's thread, which reads and hands on, and one to the
// rest of the machine. A thread more than that shares a processor with
// another, by turns of a few milliseconds, and as jobs come back in order,
// a job whose thread waits for its turn holds up every job after it (with
// three threads on four processors, a listing handed on entry by entry took
// 0.5 to 1.3 ms longer than with two, one into the browser grid as long).
// More than three did not help.
int listingThreads() {
    return std::clamp(QThread::idealThreadCount() - 2, 1, kMostListingThreads);
}

// DirList's fileTime for an entry, the text the browser later reads as a
// date, given to take as parts to join: the parts of the listed time (see
// ListFields::listedTime) with one blank between them; for
// DOS-style lines (no permissions, a date like MM-DD-YY or MM-DD-YYYY) the
// date alone, a four-digit year kept whole. Both listing paths read dates
// through here.
template <typename Take> void dirListFileTime(const ListFields& fields, Take&& take) {
    const QStringView* time = fields.time;
    if (!time[2].isNull()) {
        take({time[0], u" ", time[1], u" ", time[2]});
    } else if (fields.permissions.isEmpty() && time[0].size() >= 6 && time[0][2] == u'-' && time[0][5] == u'-') {
        take({time[0]});
    } else {
        take({time[0], u" ", time[1]});
    }
}

// The entry of one decoded listing line (without its line end) as
// FtpsControl::listingLine reads it; false for lines that are no entry.
bool readListingLine(QStringView line, ListedEntry& entry) {
    if (isTotalLine(line))
        return false;
    const std::optional<ListFields> fields = ParseListFields(line);
    if (!fields)
        return false;
    entry.dirEntry = line;
    entry.fileName = fields->fileName;
    entry.isDir = fields->isDir;
    entry.fileSize = fields->fileSize;
    dirListFileTime(*fields, [&entry](std::initializer_list<QStringView> parts) { entry.setFileTime(parts); });
    return true;
}

} // namespace

void ListedEntry::setFileTime(std::initializer_list<QStringView> parts) {
    qsizetype size = 0;
    for (QStringView part : parts)
        size += part.size();
    if (size > qsizetype(std::size(m_time))) {
        m_timeLong.clear();
        m_timeLong.reserve(size);
        for (QStringView part : parts)
            m_timeLong.append(part);
        m_timeSize = -1;
        return;
    }
    char16_t* out = m_time;
    for (QStringView part : parts) {
        std::copy(part.utf16(), part.utf16() + part.size(), out);
        out += part.size();
    }
    m_timeSize = size;
}

template <typename Char> qsizetype ListedLine::usualFileTime(Char* out, qsizetype room) const {
    // "Mar 7 12:34": the three parts joined by one blank, as the rule
    // below has it; they are a few ASCII characters each (the parser
    // checked them).
    const ListSpan* time = fields.time;
    if (time[2].size < 0 || time[0].size + time[1].size + time[2].size + 2 > room)
        return -1;
    Char* const start = out;
    line.visit([&](auto text) {
        for (int k = 0; k < 3; ++k) {
            if (k)
                *out++ = Char(' ');
            for (qsizetype i = 0; i < time[k].size; ++i) {
                if constexpr (std::is_same_v<decltype(text), QStringView>)
                    *out++ = Char(text[time[k].begin + i].unicode());
                else
                    *out++ = Char(uchar(text.data()[time[k].begin + i]));
            }
        }
    });
    return out - start;
}

template qsizetype ListedLine::usualFileTime<char>(char*, qsizetype) const;
template qsizetype ListedLine::usualFileTime<char16_t>(char16_t*, qsizetype) const;

void ListedLine::setFileTime() const {
    m_timeSize = usualFileTime(m_time, qsizetype(std::size(m_time)));
    if (m_timeSize >= 0)
        return;
    // The parts the date rule looks at are a few ASCII characters each (the
    // parser checked them): widened, they go through the rule of both
    // listing paths.
    char16_t wide[4][12];
    ListFields f;
    auto widen = [this, &wide](ListSpan span, int k) -> QStringView {
        if (span.size < 0)
            return {};
        const qsizetype n = std::min<qsizetype>(span.size, qsizetype(std::size(wide[k])));
        line.visit([&](auto text) {
            for (qsizetype i = 0; i < n; ++i) {
                if constexpr (std::is_same_v<decltype(text), QStringView>)
                    wide[k][i] = text[span.begin + i].unicode();
                else
                    wide[k][i] = char16_t(uchar(text.data()[span.begin + i]));
            }
        });
        return QStringView(wide[k], n);
    };
    for (int k = 0; k < 3; ++k)
        f.time[k] = widen(fields.time[k], k);
    f.permissions = widen(fields.permissions, 3);
    char16_t* out = m_time;
    dirListFileTime(f, [&out, this](std::initializer_list<QStringView> parts) {
        for (QStringView part : parts)
            for (QChar c : part)
                if (out < std::end(m_time))
                    *out++ = c.unicode();
    });
    m_timeSize = out - m_time;
}

void FtpsControl::takeListing(Transfer& t, qsizetype kept) {
    char* const begin = t.buffer.data();
    const char* const end = begin + t.buffer.size();
    // Only the new bytes can hold the line end that finishes the kept line.
    const char* lastLF = end;
    while (lastLF > begin + kept && lastLF[-1] != '\n')
        --lastLF;
    if (lastLF > begin + kept) {
        sinkListing({}, QByteArrayView(begin, lastLF - begin));
        // The rest moves to the front; the buffer keeps its room.
        const qsizetype rest = end - lastLF;
        std::memmove(begin, lastLF, size_t(rest));
        t.buffer.resize(rest);
    }
    if (t.buffer.size() > kLongestListingLine) {
        t.buffer.resize(0);
        t.skipLine = true;
    }
}

// Keeps from the listing's readers what ParseListing never reads as a line:
// a byte-order mark that begins the data, and the rest of a line found
// longer than kLongestListingLine (up to and with its LF). Returns where in
// the buffer the bytes not yet looked at for a line end begin.
qsizetype FtpsControl::trimListing(Transfer& t, qsizetype kept) {
    if (t.skipLine) {
        const qsizetype lf = t.buffer.indexOf('\n', kept);
        t.buffer.remove(kept, (lf < 0 ? t.buffer.size() : lf + 1) - kept);
        t.skipLine = lf < 0;
        t.noLineEnd = std::min(t.noLineEnd, kept);
    }
    if (!t.startSeen) {
        // The mark may come a byte at a time.
        const QByteArrayView mark("\xEF\xBB\xBF");
        if (t.buffer.size() < mark.size() && mark.startsWith(QByteArrayView(t.buffer)))
            return kept;
        t.startSeen = true;
        if (t.buffer.startsWith(mark)) {
            t.buffer.remove(0, mark.size());
            t.noLineEnd = 0;
            kept = 0;
        }
    }
    return kept;
}

namespace {

// text made the characters of bytes (Latin-1), in the room text has when
// nothing else shares it: a listing hands on its entries' texts one after
// another, and a handler that keeps one holds a share, so the next text goes
// to new room.
void assignLatin1(QString& text, QByteArrayView bytes) {
    if (!text.isDetached() || text.capacity() < bytes.size()) {
        text = QString::fromLatin1(bytes);
        return;
    }
    if (text.size() != bytes.size())
        text.resize(bytes.size());
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = in[i];
}

} // namespace

// What DirList hands on for a line of a listing job, as one of the listing
// threads read it: an ASCII line's name as a place in the line and its date
// made, or another line, which listingLine reads on the control's thread.
// A small entry, as the control's thread reads every one of them (from
// another processor's cache) while the data keeps coming.
struct FtpsControl::DirListed {
    qint32 lineBegin, lineSize; // in the job's bytes
    qint32 nameBegin, nameSize; // in the line
    qint64 fileSize;
    bool isDir;
    bool other; // no ASCII line: listingLine reads it
    quint8 timeSize;
    char time[24]; // ASCII, as much as a ListedLine holds
};

// A line the listing threads left as it was (without its line end), not
// being ASCII: decoded here.
void FtpsControl::listingLine(QByteArrayView bytes) {
    const QString line = decodeText(bytes);
    if (isTotalLine(line))
        return;
    // The fields are read as parts of the line; only what DirList hands on
    // is copied.
    const std::optional<ListFields> entry = ParseListFields(line);
    if (!entry)
        return;
    QString fileTime;
    dirListFileTime(*entry, [&fileTime](std::initializer_list<QStringView> parts) {
        for (QStringView part : parts)
            fileTime += part;
    });
    toHandler([&] { emit DirList(line, entry->fileName.toString(), entry->isDir, entry->fileSize, fileTime); });
}

void FtpsControl::emitListed(QByteArrayView line, const DirListed& entry) {
    assignLatin1(m_listedLine, line);
    assignLatin1(m_listedName, line.sliced(entry.nameBegin, entry.nameSize));
    assignLatin1(m_listedFileTime, QByteArrayView(entry.time, entry.timeSize));
    toHandler([&] { emit DirList(m_listedLine, m_listedName, entry.isDir, entry.fileSize, m_listedFileTime); });
}

// The whole lines of a listing that one of the listing threads reads, and
// what it made of them: for a stage, its Prepared; for the ListedLine sink,
// the entries; for DirList, its entries.
class FtpsControl::ListingJob : public OrderedWorkers::Job {
public:
    enum Kind { ForStage, ForSink, ForDirList };

    Kind kind = ForDirList;
    QByteArray bytes; // the lines are its first size bytes
    qsizetype size = 0;
    std::shared_ptr<ListedLineStage> stage;
    ListedLineSink sink;
    std::unique_ptr<ListedLineStage::Prepared> prepared;
    std::vector<ListedLine> entries;
    std::vector<QString> decoded; // what the views of decoded lines point into
    std::vector<DirListed> listed;
    std::exception_ptr error;

    // A job done with, or a new one. The jobs of every control are used
    // again, with their room: fresh memory costs a page fault per 4 KB.
    static std::unique_ptr<ListingJob> make() {
        const std::lock_guard lock(spareMutex);
        if (spare.empty())
            return std::make_unique<ListingJob>();
        std::unique_ptr<ListingJob> job = std::move(spare.back());
        spare.pop_back();
        return job;
    }
    static void keep(std::unique_ptr<ListingJob> job) {
        job->clear();
        const std::lock_guard lock(spareMutex);
        if (spare.size() < kSpareJobs)
            spare.push_back(std::move(job));
    }

private:
    static inline std::mutex spareMutex;
    static inline std::vector<std::unique_ptr<ListingJob>> spare;

    // Empty again, keeping its room.
    void clear() {
        bytes.resize(0);
        size = 0;
        stage.reset();
        sink = nullptr;
        entries.clear();
        decoded.clear();
        listed.clear();
        error = nullptr;
    }

public:
    void run() override {
        try {
            read();
        } catch (...) {
            error = std::current_exception();
        }
    }

private:
    void read() {
        // A stage takes the entries a few hundred at a time, so they stay in
        // the cache between being read and being prepared.
        constexpr size_t kBatch = 256;
        const QByteArrayView lines(bytes.constData(), size);
        const bool allAscii = isAscii(lines);
        if (kind == ForStage) {
            if (!prepared)
                prepared = stage->newPrepared();
            entries.reserve(kBatch);
        } else if (kind == ForDirList) {
            listed.reserve(size_t(size / 64 + 1));
        } else {
            entries.reserve(size_t(size / 64 + 1));
        }
        forEachEntryText(lines, [&](QByteArrayView line) {
            if (kind == ForDirList)
                readForDirList(line, allAscii);
            else
                readListedLine(line, allAscii);
            if (kind == ForStage && entries.size() == kBatch)
                prepareEntries();
        });
        if (kind == ForStage)
            prepareEntries();
    }

    void prepareEntries() {
        if (!entries.empty())
            stage->prepare(std::span<const ListedLine>(entries), *prepared);
        entries.clear();
        decoded.clear();
    }

    // An ASCII line is read where it lies; another one that is valid UTF-8
    // is decoded (its fields then counted in UTF-16), one that is not is
    // read as Latin-1 bytes.
    void readListedLine(QByteArrayView bytes, bool ascii) {
        if (isTotalLine(bytes))
            return;
        ListedLine& entry = entries.emplace_back();
        if (ascii || isAscii(bytes)) {
            if (ParseListSpans(bytes, entry.fields))
                entry.line = QLatin1StringView(bytes);
            else
                entries.pop_back();
            return;
        }
        std::optional<ListSpans> f;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (utf8.hasError()) {
            f = ParseListSpans(bytes);
            entry.line = QLatin1StringView(bytes);
        } else {
            // Decoding drops a byte-order mark, so "total" is looked for again.
            if (!isTotalLine(text))
                f = ParseListSpans(QStringView(text));
            // Moved strings keep their characters where they are.
            decoded.push_back(std::move(text));
            entry.line = QStringView(decoded.back());
        }
        if (f)
            entry.fields = *f;
        else
            entries.pop_back();
    }

    // DirList's entries of ASCII lines, dated here; other lines go to
    // listingLine as they are.
    void readForDirList(QByteArrayView bytes, bool ascii) {
        const bool other = !(ascii || isAscii(bytes));
        ListedLine entry;
        if (!other && (isTotalLine(bytes) || !ParseListSpans(bytes, entry.fields)))
            return;
        // Written where it stays: copying in an entry just written field by
        // field stalled on reading it back (on an Intel Xeon, a quarter of
        // this function's time).
        DirListed& d = listed.emplace_back();
        d.lineBegin = qint32(bytes.data() - this->bytes.constData());
        d.lineSize = qint32(bytes.size());
        d.other = other;
        if (other)
            return;
        entry.line = QLatin1StringView(bytes);
        const ListSpans& f = entry.fields;
        d.nameBegin = qint32(f.fileName.begin);
        d.nameSize = qint32(f.fileName.size);
        d.fileSize = f.fileSize;
        d.isDir = f.isDir;
        // The usual date goes from the line into place: made as UTF-16 first
        // and narrowed, its characters, stored one at a time, were read
        // back eight at a time and waited for the stores (on an Intel Xeon).
        if (const qsizetype n = entry.usualFileTime(d.time, qsizetype(sizeof(d.time))); n >= 0) {
            d.timeSize = quint8(n);
            return;
        }
        const QStringView time = entry.fileTime();
        d.timeSize = quint8(std::min(time.size(), qsizetype(sizeof(d.time))));
        std::transform(time.begin(), time.begin() + d.timeSize, d.time, [](QChar c) { return char(c.unicode()); });
    }
};

bool FtpsControl::listedOnThreads() const {
    return m_listedLineStage || m_listedLineSink || !m_dirListSink;
}

void FtpsControl::handOffListing(Transfer& t, bool whole) {
    char* const begin = t.buffer.data();
    const char* const end = begin + t.buffer.size();
    // The bytes known to hold no LF are not looked at again.
    const char* lastLF = end;
    if (!whole)
        while (lastLF > begin + t.noLineEnd && lastLF[-1] != '\n')
            --lastLF;
    if (lastLF == begin + t.noLineEnd && !(whole && lastLF > begin)) {
        t.noLineEnd = t.buffer.size();
        if (t.buffer.size() > kLongestListingLine) {
            t.buffer.resize(t.noLineEnd = 0);
            t.skipLine = true;
        }
        return;
    }
    if (!m_listingWorkers) {
        m_listingWorkers = std::make_unique<OrderedWorkers>(
            listingThreads(),
            [this] {
                // A listing's jobs can all finish while the control's thread
                // waits for them outside the event loop: one wake each would
                // then pile up, to be handled one by one after the listing.
                if (!m_wakePosted.exchange(true)) {
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_wakePosted = false;
                            wake();
                        },
                        Qt::QueuedConnection);
                }
            },
            kListingHelpers);
    }
    // Reading stays at most a few jobs ahead of the threads, so the jobs'
    // memory is used again rather than growing with the listing.
    takeListedWork(true, kSpareJobs - 1);
    std::unique_ptr<ListingJob> job = ListingJob::make();
    job->kind = ListingJob::ForDirList;
    if (m_listedLineStage) {
        job->kind = ListingJob::ForStage;
        job->stage = m_listedLineStage;
        // What the job's last stage prepared is emptied here, on the
        // control's thread, for this one.
        if (job->prepared && !job->stage->reuse(*job->prepared))
            job->prepared.reset();
    } else if (m_listedLineSink) {
        job->kind = ListingJob::ForSink;
        job->sink = m_listedLineSink;
    }
    // The job takes the buffer; the start of a line it did not finish goes
    // to the front of the job's last one.
    QByteArray next = std::move(job->bytes);
    next.reserve(kListingJob + kReadPiece);
    next.resize(end - lastLF);
    std::memcpy(next.data(), lastLF, size_t(end - lastLF));
    job->size = lastLF - begin;
    job->bytes = std::exchange(t.buffer, std::move(next));
    t.noLineEnd = t.buffer.size();
    m_listingWorkers->submit(std::move(job));
}

void FtpsControl::takeListedWork(bool wait, size_t keep) {
    if (!m_listingWorkers || m_handingOn)
        return;
    m_handingOn = true;
    const auto done = qScopeGuard([this] { m_handingOn = false; });
    try {
        auto next = [&]() -> std::unique_ptr<OrderedWorkers::Job> {
            if (!wait || m_listingWorkers->outstanding() <= keep)
                return m_listingWorkers->takeDone();
            // The stage has the time the wait would take.
            if (m_listedLineStage) {
                if (std::unique_ptr<OrderedWorkers::Job> job = m_listingWorkers->takeDone())
                    return job;
                toHandler([&] { m_listedLineStage->idle(); });
            }
            return m_listingWorkers->waitNext();
        };
        while (std::unique_ptr<OrderedWorkers::Job> job = next()) {
            auto& listing = static_cast<ListingJob&>(*job);
            handOnListed(listing);
            ListingJob::keep(std::unique_ptr<ListingJob>(static_cast<ListingJob*>(job.release())));
        }
    } catch (...) {
        // A handler failed: what came after it is not handed on.
        m_listingWorkers->discard();
        throw;
    }
}

void FtpsControl::handOnListed(ListingJob& job) {
    if (job.error)
        std::rethrow_exception(job.error);
    switch (job.kind) {
    case ListingJob::ForStage: toHandler([&] { job.stage->take(*job.prepared); }); break;
    case ListingJob::ForSink:
        // A few hundred at a time, as they would come from the wire.
        for (size_t i = 0; i < job.entries.size(); i += 256) {
            const size_t n = std::min<size_t>(256, job.entries.size() - i);
            toHandler([&] { job.sink(std::span<const ListedLine>(job.entries).subspan(i, n)); });
        }
        break;
    case ListingJob::ForDirList: {
        // One pause of the time-out for the block, not one per entry.
        const HandlerPause pause(this);
        for (const DirListed& entry : job.listed) {
            const QByteArrayView line(job.bytes.constData() + entry.lineBegin, entry.lineSize);
            if (entry.other)
                listingLine(line);
            else
                emitListed(line, entry);
        }
        break;
    }
    }
}

// The entries of whole listing lines for the sink, in one call: head (when
// not null) is a line that reads before this one finished, body holds lines
// that each end in LF. A body that is valid UTF-8 is decoded in one piece;
// its lines then decode as they would one by one.
void FtpsControl::sinkListing(QByteArrayView head, QByteArrayView body) {
    std::vector<ListedEntry> entries;
    entries.reserve(size_t(body.size() / 64 + 1));
    QList<QString> texts; // what the entries' views point into
    auto lineByLine = [&](QByteArrayView line) {
        const QByteArrayView bytes = entryText(line);
        if (bytes.isEmpty())
            return;
        texts.append(decodeText(bytes));
        if (!readListingLine(texts.constLast(), entries.emplace_back()))
            entries.pop_back();
    };
    if (!head.isNull())
        lineByLine(head);
    // Each line decoded alone would lose a byte-order mark at its start;
    // such a body goes line by line.
    bool whole = !body.isEmpty();
    bool ascii = false; // then a line lies at the same offsets in text as in body
    QString text;
    if (whole && isAscii(body)) {
        ascii = true;
        text = QString::fromLatin1(body);
    } else if (whole && body.indexOf(QByteArrayView("\xEF\xBB\xBF")) < 0) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(body);
        whole = !utf8.hasError();
    } else {
        whole = false;
    }
    if (whole) {
        const QStringView all(text);
        qsizetype at = 0;
        forEachLine(body, [&](QByteArrayView bytes) {
            // Every line is passed, so that at keeps up with the text.
            const qsizetype lf = ascii ? bytes.data() + bytes.size() - body.data() : all.indexOf(u'\n', at);
            const QStringView line = all.sliced(at, (lf < 0 ? all.size() : lf) - at);
            at = lf + 1;
            if (entryText(bytes).isEmpty())
                return;
            // The line end is ASCII: the same in the text as in the bytes.
            if (!readListingLine(withoutLineEnd(line), entries.emplace_back()))
                entries.pop_back();
        });
    } else {
        forEachLine(body, lineByLine);
    }
    if (entries.empty())
        return;
    // The sink may set another sink (or none) while it runs.
    const DirListSink sink = m_dirListSink;
    toHandler([&] { sink(std::span<const ListedEntry>(entries)); });
}

} // namespace tb
