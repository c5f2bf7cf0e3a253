/*
 * Rewrites a zip archive through a scratch file and then copies the result over the original.
 * ZipRewriter loads the central directory into Entry records, writes the entries in directory
 * order, either copied in compressed form or inflated, transformed and deflated again, and ends
 * with a new directory. The records are updated as their entries are written, so the directory has
 * to come last. The running count of bytes written supplies the new offsets and compressed sizes.
 * The first failure stops the work and is handed up as a host::Error.
 */
#include "conversion/zip_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zazid::rfxdump {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kMostCommentSize = 0xFFFF;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kSizesAfterData = 1U << 3;  // general purpose flag: a data descriptor follows
constexpr uint64_t kMost32BitSize = 0xFFFFFFFF;
constexpr uint16_t kMost16BitCount = 0xFFFF;
constexpr size_t kPieceSize = size_t{1} << 16;
// Negative window bits tell zlib to read and write bare deflate data, without its own header and
// checksum, which is how a zip entry stores it.
constexpr int kRawDeflateWindowBits = -MAX_WBITS;
constexpr int kMemoryLevel = 8;
// The fastest level: a rewritten sheet of numbers costs 40 % more time than
// the library's writing instead of 80 % at the default level, for a fifth
// more bytes.
constexpr int kRewriteLevel = Z_BEST_SPEED;
constexpr int kByteBits = 8;
// The rewritten archive is copied back in pieces of this size.
constexpr size_t kCopyBufferBytes = size_t{1} << 16;
// Where the CRC and the two sizes lie in a local header.
constexpr long kLocalCrcOffset = 14;

// Little-endian fields of the archive's headers.
uint16_t Get16(const unsigned char *at) { return static_cast<uint16_t>(at[0] | at[1] << kByteBits); }
// The low half comes first: bytes 50 4B 03 04 give 0x04034b50, the local header signature.
uint32_t Get32(const unsigned char *at) {
    return static_cast<uint32_t>(Get16(at)) | static_cast<uint32_t>(Get16(at + 2)) << 16;
}
// Keeps the low 16 bits and drops the rest, so a value's range has to be checked by the code that
// calls this or Put32.
void Put16(std::string &out, uint64_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> kByteBits) & 0xFF);
}
void Put32(std::string &out, uint64_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}

std::string Reason(int error) { return std::strerror(error); }

// The workbook is rewritten as part of writing it: every failure is one of writing.
host::Error ZipFailure(std::string message) {
    return host::Error{host::ErrorCode::CannotWrite, std::move(message)};
}

// An entry as the central directory describes it.
struct Entry {
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    // Held without the data descriptor bit, which readDirectory clears.
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    // The sizes and the offset are wider than their 32-bit header fields, so that a total beyond
    // the format's limit can be counted and then refused instead of wrapping.
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint64_t offset = 0;  // of its local header
    std::string name;
};

// Built from the directory's record, not from the old local header, so the sizes are filled in
// even where the old header left them to a data descriptor. The old extra field is dropped, which
// makes the header exactly 30 bytes plus the name.
std::string LocalHeader(const Entry &entry) {
    std::string header;
    Put32(header, kLocalHeaderSignature);
    Put16(header, entry.versionNeeded);
    Put16(header, entry.flags);
    Put16(header, entry.method);
    Put16(header, entry.time);
    Put16(header, entry.date);
    Put32(header, entry.crc);
    Put32(header, entry.compressedSize);
    Put32(header, entry.size);
    Put16(header, entry.name.size());
    Put16(header, 0);  // no extra field
    return header + entry.name;
}

// The entry's offset must already be the one in the new archive. Extra field and comment are
// written as empty, whatever the old directory held.
std::string CentralHeader(const Entry &entry) {
    std::string header;
    Put32(header, kCentralHeaderSignature);
    Put16(header, entry.versionMadeBy);
    Put16(header, entry.versionNeeded);
    Put16(header, entry.flags);
    Put16(header, entry.method);
    Put16(header, entry.time);
    Put16(header, entry.date);
    Put32(header, entry.crc);
    Put32(header, entry.compressedSize);
    Put32(header, entry.size);
    Put16(header, entry.name.size());
    Put16(header, 0);  // extra field
    Put16(header, 0);  // comment
    Put16(header, 0);  // disk
    Put16(header, entry.internalAttributes);
    Put32(header, entry.externalAttributes);
    Put32(header, entry.offset);
    return header + entry.name;
}

// Borrows both files and closes neither. The output must be empty and positioned at its start,
// because written_ counts from 0 and serves as the file offset.
class ZipRewriter {
public:
    ZipRewriter(int in, std::FILE *out) : in_(in), out_(out) {}

    host::Result<void> run(const TransformFor &transformFor) {
        std::vector<Entry> entries;
        if (host::Result<void> read = readDirectory(entries); !read) return read;
        for (Entry &entry : entries) {
            // Asked for each entry, but the answer is used only for deflated ones: an entry stored
            // by another method is copied even if a transform comes back.
            std::unique_ptr<EntryTransform> transform = transformFor(entry.name);
            const host::Result<void> written = transform != nullptr && entry.method == kDeflated
                                                   ? transformEntry(entry, *transform)
                                                   : copyEntry(entry);
            if (!written) return written;
        }
        return writeDirectory(entries);
    }

private:
    // Reads exactly size bytes or fails. pread may deliver less than asked, so the loop goes on
    // from where it stopped; a size of 0 succeeds without reading.
    host::Result<void> readAt(uint64_t offset, void *into, size_t size) const {
        auto *at = static_cast<char *>(into);
        while (size > 0) {
            const ssize_t got = pread(in_, at, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return ZipFailure("cannot read the archive: " + Reason(errno));
            if (got == 0) return ZipFailure(std::string("the archive is cut short"));
            at += got;
            offset += static_cast<uint64_t>(got);
            size -= static_cast<size_t>(got);
        }
        return {};
    }

    host::Result<void> readDirectory(std::vector<Entry> &entries) {
        struct stat status {};
        if (fstat(in_, &status) != 0) {
            return ZipFailure("cannot read the archive: " + Reason(errno));
        }
        const auto fileSize = static_cast<uint64_t>(status.st_size);
        // The end record is the archive's last part, followed only by a comment of at most 65535
        // bytes, so the last 22 + 65535 = 65557 bytes are enough to find it.
        const uint64_t tailSize = std::min<uint64_t>(fileSize, kEndSize + kMostCommentSize);
        std::vector<unsigned char> tail(tailSize);
        if (host::Result<void> done = readAt(fileSize - tailSize, tail.data(), tail.size());
            !done) {
            return done;
        }
        // Here end is the candidate's position plus one, so that 0 can mean "not found" in an
        // unsigned type. The search runs backwards from the last place where a whole record fits:
        // with a tail of 100 bytes it starts at 79, candidate position 78, and 78 + 22 = 100.
        size_t end = tail.size() < kEndSize ? 0 : tail.size() - kEndSize + 1;
        while (end > 0 && Get32(tail.data() + end - 1) != kEndSignature) --end;
        if (end == 0) return ZipFailure(std::string("the archive has no central directory"));
        const unsigned char *record = tail.data() + end - 1;
        const uint16_t count = Get16(record + 10);
        const uint32_t directorySize = Get32(record + 12);
        const uint32_t directoryOffset = Get32(record + 16);
        // These highest values are the 32-bit format's markers for "see the 64-bit record".
        // Refusing them also means that the entry count fits its 16-bit field again in
        // writeDirectory.
        if (count == kMost16BitCount || directoryOffset == kMost32BitSize) {
            return ZipFailure(std::string("the archive is in the 64-bit zip format"));
        }
        std::vector<unsigned char> directory(directorySize);
        if (host::Result<void> done = readAt(directoryOffset, directory.data(), directory.size());
            !done)
            return done;
        size_t at = 0;
        for (uint16_t i = 0; i < count; ++i) {
            // The fixed 46 bytes must lie within the directory before any field of them is read;
            // the name's length is known only afterwards and gets its own check below.
            if (at + kCentralHeaderSize > directory.size() ||
                Get32(directory.data() + at) != kCentralHeaderSignature) {
                return ZipFailure(std::string("the archive's central directory is damaged"));
            }
            const unsigned char *header = directory.data() + at;
            Entry entry;
            entry.versionMadeBy = Get16(header + 4);
            entry.versionNeeded = Get16(header + 6);
            // The new local headers carry the CRC and sizes themselves and no descriptor is
            // written after the data. With the bit left set, a reader would expect one there.
            entry.flags = static_cast<uint16_t>(Get16(header + 8) & ~kSizesAfterData);
            entry.method = Get16(header + 10);
            entry.time = Get16(header + 12);
            entry.date = Get16(header + 14);
            entry.crc = Get32(header + 16);
            entry.compressedSize = Get32(header + 20);
            entry.size = Get32(header + 24);
            const size_t nameSize = Get16(header + 28);
            const size_t extraSize = Get16(header + 30);
            const size_t commentSize = Get16(header + 32);
            entry.internalAttributes = Get16(header + 36);
            entry.externalAttributes = Get32(header + 38);
            entry.offset = Get32(header + 42);
            if (at + kCentralHeaderSize + nameSize > directory.size()) {
                return ZipFailure(std::string("the archive's central directory is damaged"));
            }
            entry.name.assign(reinterpret_cast<const char *>(header + kCentralHeaderSize), nameSize);
            entries.push_back(std::move(entry));
            at += kCentralHeaderSize + nameSize + extraSize + commentSize;
        }
        return {};
    }

    // Where the entry's compressed bytes start, after its local header.
    host::Result<void> dataStart(const Entry &entry, uint64_t &start) const {
        unsigned char header[kLocalHeaderSize];
        if (host::Result<void> done = readAt(entry.offset, header, sizeof header); !done) {
            return done;
        }
        if (Get32(header) != kLocalHeaderSignature) {
            return ZipFailure("the archive's entry " + entry.name + " is damaged");
        }
        // The name and extra lengths come from the local header, because its extra field may
        // differ in length from the directory's. An entry at 100 with a 10-byte name and 4 extra
        // bytes has its data at 100 + 30 + 10 + 4 = 144.
        start = entry.offset + kLocalHeaderSize + Get16(header + 26) + Get16(header + 28);
        return {};
    }

    // The one place where written_ grows. It equals the output position as long as everything
    // appended goes through here.
    host::Result<void> write(std::string_view bytes) {
        if (bytes.empty()) return {};
        if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
            return ZipFailure("cannot write the archive: " + Reason(errno));
        }
        written_ += bytes.size();
        return {};
    }

    host::Result<void> copyEntry(Entry &entry) {
        uint64_t from = 0;
        if (host::Result<void> done = dataStart(entry, from); !done) return done;
        // Only after dataStart, which needs the old offset to find the data in the source.
        entry.offset = written_;
        if (host::Result<void> done = write(LocalHeader(entry)); !done) return done;
        std::vector<char> piece(kPieceSize);
        // The compressed bytes move unchanged, so CRC and sizes stay valid. An entry of 150000
        // bytes goes in pieces of 65536, 65536 and 18928.
        for (uint64_t left = entry.compressedSize; left > 0;) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
            if (host::Result<void> done = readAt(from, piece.data(), size); !done) return done;
            if (host::Result<void> done = write({piece.data(), size}); !done) return done;
            from += size;
            left -= size;
        }
        return {};
    }

    // Inflates the entry, passes its bytes through the transform and
    // deflates what comes out; the header gets its CRC and sizes after.
    host::Result<void> transformEntry(Entry &entry, EntryTransform &transform) {
        uint64_t from = 0;
        if (host::Result<void> done = dataStart(entry, from); !done) return done;
        const uint64_t headerAt = written_;
        entry.offset = headerAt;
        // A placeholder for now: it still holds the old CRC and sizes, and rewriteSizes overwrites
        // them once the new ones are known. Its length does not change, so the data can follow at
        // once.
        if (host::Result<void> done = write(LocalHeader(entry)); !done) return done;
        const uint64_t dataAt = written_;
        Streams streams;
        if (!streams.ready()) return ZipFailure(std::string("cannot set up zlib"));
        // Both restart from 0 because deflateOut accumulates them over the transformed bytes.
        // compressedSize keeps its old value until the end, since it bounds the reading below.
        entry.crc = 0;
        entry.size = 0;
        std::vector<unsigned char> compressed(kPieceSize);
        std::vector<unsigned char> inflated(kPieceSize);
        std::string transformed;
        bool ended = false;
        // The loop ends when inflate reports the end of the stream, not when the input is used up:
        // running out of input before that means the entry is incomplete.
        for (uint64_t left = entry.compressedSize; !ended;) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(left, compressed.size()));
            if (size == 0) return ZipFailure("the archive's entry " + entry.name + " is cut short");
            if (host::Result<void> done = readAt(from, compressed.data(), size); !done) return done;
            from += size;
            left -= size;
            streams.inflater.next_in = compressed.data();
            streams.inflater.avail_in = static_cast<uInt>(size);
            // Until the piece is taken and inflate holds back no output.
            while (!ended) {
                streams.inflater.next_out = inflated.data();
                streams.inflater.avail_out = static_cast<uInt>(inflated.size());
                const int status = inflate(&streams.inflater, Z_NO_FLUSH);
                // When the last call used up the input and exactly filled the output, one more
                // call is made in case inflate held something back. If it did not, it answers
                // Z_BUF_ERROR, which only asks for the next piece.
                const bool needsInput = status == Z_BUF_ERROR && streams.inflater.avail_in == 0;
                if (status != Z_OK && status != Z_STREAM_END && !needsInput) {
                    return ZipFailure("the archive's entry " + entry.name + " does not inflate");
                }
                ended = status == Z_STREAM_END;
                const size_t produced = inflated.size() - streams.inflater.avail_out;
                transformed.clear();
                // The piece may be empty, as after such a Z_BUF_ERROR, so a transform has to
                // accept that. It may also append nothing and keep bytes back until finish.
                transform.take({reinterpret_cast<const char *>(inflated.data()), produced}, transformed);
                if (host::Result<void> done = deflateOut(streams, entry, transformed, false);
                    !done) {
                    return done;
                }
                // Room left in the output shows that inflate has given all it had for this input.
                // A full buffer may hide more, so the loop then calls it again.
                if (streams.inflater.avail_in == 0 && streams.inflater.avail_out > 0) break;
            }
        }
        transformed.clear();
        transform.finish(transformed);
        // Asked only after finish, when the transform has seen the whole entry; a refusal here
        // ends the rewrite before the stream is completed.
        if (host::Result<void> taken = transform.result(); !taken) return taken;
        if (host::Result<void> done = deflateOut(streams, entry, transformed, true); !done) {
            return done;
        }
        // Only the deflated bytes count: dataAt was taken after the local header was written.
        entry.compressedSize = written_ - dataAt;
        if (entry.compressedSize > kMost32BitSize || entry.size > kMost32BitSize) {
            return ZipFailure("the archive's entry " + entry.name + " would be 4 GiB or more");
        }
        return rewriteSizes(headerAt, entry);
    }

    // The pair of zlib streams for one transformed entry. The destructor ends only a stream whose
    // setup succeeded, so an early return at any point releases what was acquired. Copying is
    // ruled out because two objects would then end the same zlib state.
    struct Streams {
        z_stream inflater{};
        z_stream deflater{};
        bool inflating = false;
        bool deflating = false;
        Streams() {
            inflating = inflateInit2(&inflater, kRawDeflateWindowBits) == Z_OK;
            deflating = deflateInit2(&deflater, kRewriteLevel, Z_DEFLATED,
                                     kRawDeflateWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
        }
        ~Streams() {
            if (inflating) inflateEnd(&inflater);
            if (deflating) deflateEnd(&deflater);
        }
        Streams(const Streams &) = delete;
        Streams &operator=(const Streams &) = delete;
        bool ready() const { return inflating && deflating; }
    };

    host::Result<void> deflateOut(Streams &streams, Entry &entry, std::string &bytes, bool last) {
        auto *data = reinterpret_cast<unsigned char *>(bytes.data());
        // The CRC and size describe the uncompressed bytes, so they are taken before deflating. An
        // empty string leaves the CRC as it is, because its data pointer is not null; for a null
        // pointer zlib would return the starting value.
        entry.crc = static_cast<uint32_t>(crc32_z(entry.crc, data, bytes.size()));
        entry.size += bytes.size();
        streams.deflater.next_in = data;
        streams.deflater.avail_in = static_cast<uInt>(bytes.size());
        std::vector<unsigned char> &out = deflated_;
        // The buffer is a member so that its memory is reused from call to call.
        out.resize(kPieceSize);
        int status = Z_OK;
        // A full output buffer means deflate may hold more, so it is called again. On the last
        // call the loop also goes on until Z_STREAM_END, without which the entry's stream would
        // lack its end.
        do {
            streams.deflater.next_out = out.data();
            streams.deflater.avail_out = static_cast<uInt>(out.size());
            status = deflate(&streams.deflater, last ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is let through: deflate gives it when there is nothing to do, for
            // instance when the transform appended nothing.
            if (status == Z_STREAM_ERROR) {
                return ZipFailure(std::string("cannot deflate the archive's entry"));
            }
            const size_t produced = out.size() - streams.deflater.avail_out;
            if (host::Result<void> done =
                    write({reinterpret_cast<const char *>(out.data()), produced});
                !done) {
                return done;
            }
        } while (streams.deflater.avail_out == 0 || (last && status != Z_STREAM_END));
        return {};
    }

    // Overwrites the 12 bytes of CRC and sizes at offset 14 of the local header. written_ stays as
    // it is, since nothing is added, and the position must return to the end or the next entry
    // would land on this one's data.
    host::Result<void> rewriteSizes(uint64_t headerAt, const Entry &entry) {
        std::string fields;
        Put32(fields, entry.crc);
        Put32(fields, entry.compressedSize);
        Put32(fields, entry.size);
        if (fseeko(out_, static_cast<off_t>(headerAt) + kLocalCrcOffset, SEEK_SET) != 0 ||
            std::fwrite(fields.data(), 1, fields.size(), out_) != fields.size() ||
            fseeko(out_, 0, SEEK_END) != 0) {
            return ZipFailure("cannot write the archive: " + Reason(errno));
        }
        return {};
    }

    host::Result<void> writeDirectory(const std::vector<Entry> &entries) {
        const uint64_t directoryAt = written_;
        for (const Entry &entry : entries) {
            if (host::Result<void> done = write(CentralHeader(entry)); !done) return done;
        }
        // The directory's start and each entry's offset lie below written_, so this one check
        // covers them all before the end record is made.
        if (written_ > kMost32BitSize) {
            return ZipFailure(std::string("the archive would be 4 GiB or more"));
        }
        std::string end;
        Put32(end, kEndSignature);
        Put16(end, 0);  // this disk
        Put16(end, 0);  // the directory's disk
        Put16(end, entries.size());
        Put16(end, entries.size());
        Put32(end, written_ - directoryAt);
        Put32(end, directoryAt);
        Put16(end, 0);  // comment
        return write(end);
    }

    int in_;
    std::FILE *out_;
    // Bytes appended to out_ so far, which is also the offset where the next header will start.
    uint64_t written_ = 0;
    std::vector<unsigned char> deflated_;
};

}  // namespace

namespace {

// Copies what `from` holds, from its start, over the file at path, which is
// cut to that length: the file keeps its identity (its descriptor, mode and
// owner), which a name made anew would not; the path may be a descriptor's
// own (/proc/self/fd/N), which can be opened but not unlinked or renamed.
host::Result<void> CopyOver(std::FILE *from, const std::string &path) {
    // Flushing first brings out a late write error, such as a full disk, while the target still
    // has its old content.
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) {
        return ZipFailure("cannot read back the rewritten workbook: " + Reason(errno));
    }
    // From here on the old content is gone. Without O_CREAT the file must already exist.
    const int to = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (to < 0) return ZipFailure("cannot write " + path + ": " + Reason(errno));
    std::vector<char> buffer(kCopyBufferBytes);
    host::Result<void> copied;
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), from);
        // fread returns 0 both at the end and on an error; only ferror tells them apart.
        if (got == 0) {
            if (std::ferror(from)) copied = ZipFailure("cannot read back the rewritten workbook");
            break;
        }
        // write may take only part of the buffer, so done marks where to resume. With 65536 bytes
        // read and 40000 taken, the next call offers the remaining 25536.
        for (size_t done = 0; done < got && copied;) {
            const ssize_t wrote = ::write(to, buffer.data() + done, got - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0)
                copied = ZipFailure("cannot write " + path + ": " + Reason(errno));
            else
                done += static_cast<size_t>(wrote);
        }
        if (!copied) break;
    }
    // close can report a write error that came late, so its result counts too, but an earlier
    // failure keeps its own message.
    if (close(to) != 0 && copied)
        copied = ZipFailure("cannot write " + path + ": " + Reason(errno));
    return copied;
}

}  // namespace

host::Result<void> RewriteZipEntries(const std::string &path, const TransformFor &transformFor) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return ZipFailure("cannot read " + path + ": " + Reason(errno));
    // The rewritten archive goes to a scratch file first, then over the
    // old one: the archive cannot be read and cut in one pass.
    std::FILE *rewritten = std::tmpfile();
    if (rewritten == nullptr) {
        // The message is made before close, which could change errno.
        host::Error failure =
            ZipFailure("cannot make a scratch file for the workbook: " + Reason(errno));
        close(in);
        return failure;
    }
    host::Result<void> done = ZipRewriter(in, rewritten).run(transformFor);
    close(in);
    // The file at path is opened for writing only here, so a rewrite that failed earlier leaves it
    // as it was.
    if (done) done = CopyOver(rewritten, path);
    // Closing a file made by tmpfile also removes it.
    std::fclose(rewritten);
    return done;
}

}  // namespace zazid::rfxdump
