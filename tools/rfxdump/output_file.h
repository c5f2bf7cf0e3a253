// Where one output goes, and how it gets there safely.
//
// A regular file, or a name that does not exist yet, is written under a
// temporary name in its directory (an unnamed O_TMPFILE file where the file
// system has them) and takes its name only when complete, so that no
// half-written output ever stands under it; the new file keeps the replaced
// one's permission bits, owner and group. Where the directory takes no new
// file but the existing file can be written, the output is made in the
// temporary directory and copied into that file once complete.
//
// A name the user gave (followFinalLink) is what it leads to: a symbolic
// link is followed to the file it names, which is replaced and the link
// kept, and anything else (a FIFO, a character device, a terminal, standard
// output, a descriptor under /proc or /dev/fd) is written straight into and
// never replaced. A name the run made up in an output directory is a file
// of that directory itself: nothing there is followed or written into, and
// a symbolic link or other node under the name is refused, or replaced
// itself when replacing is allowed.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "zazid/host/result.h"

namespace zazid::rfxdump {

struct OutputRules {
    // Whether an existing file of that name may be replaced; when not, the
    // name is taken with create-or-fail, so that concurrent runs cannot
    // replace each other's outputs.
    bool replaceExisting = true;
    // fsync the file and then its directory before commit() returns.
    bool sync = false;
    // The writer opens the file by its name (a database) instead of writing
    // through stream(): the output must be a regular file.
    bool needsPath = false;
    // Whether a file may start unnamed (O_TMPFILE) where the file system
    // has them; when not, or where it has none, it starts under a hidden
    // name beside the final one.
    bool unnamedFiles = true;
    // The writer reads back what it writes (a database) through the stream's
    // descriptor: the output must be a regular file, opened for reading too.
    bool readable = false;
    // Whether the name is the user's, which means what it leads to, or one
    // made in an output directory, which is never followed.
    bool followFinalLink = true;
};

struct ResolvedOutput;  // where a name leads (output_file.cpp)

class OutputFile {
public:
    // "-" is standard output. Missing parent directories are made.
    static host::Result<std::unique_ptr<OutputFile>> Open(const std::string &path,
                                                          const OutputRules &rules);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    std::FILE *stream() { return stream_; }
    // The file a writer that needs a path writes: the temporary file as
    // /proc/self/fd names it where there is /proc (so that nothing put under
    // its name meanwhile is written through), else its temporary name.
    const std::string &writerPath() const { return writerPath_; }
    // The output as messages name it.
    const std::string &name() const { return name_; }
    // Closes the stream, for writers that open the file by its path.
    void closeStream();
    // The bytes the output holds on disk so far (what the stream still
    // buffers not counted); nothing for standard output.
    std::optional<uint64_t> bytesSoFar() const;
    // Completes the output: flushes it, makes it durable if asked and gives
    // it its name. The error names the output and the system's reason.
    host::Result<void> commit();

private:
    enum class Mode {
        StandardOutput,  // stream_ is stdout, never closed here
        Direct,          // a node written straight into
        Unnamed,         // an O_TMPFILE file, linked to its name at commit
        Named,           // a file under a temporary name, renamed at commit
        InPlace,         // a scratch file, copied into the existing file at commit
    };

    OutputFile() = default;

    host::Result<void> openDirect();
    host::Result<void> openInDirectory(const ResolvedOutput &resolved);
    host::Result<void> openInPlace(int createError);
    host::Result<void> holdForWriter();
    host::Error failure(const std::string &what, int error) const;
    host::Result<void> finishStream();
    host::Result<void> keepReplacedMetadata();
    host::Result<void> placeUnnamed();
    host::Result<void> placeNamed();
    host::Result<void> writeInPlace();
    // The written file's descriptor, also once the stream is closed for a
    // writer that opens it by its path.
    int writtenDescriptor() const;

    Mode mode_ = Mode::StandardOutput;
    OutputRules rules_;
    std::string name_;
    std::string directory_;       // of the final name
    std::string finalName_;       // in directory_
    std::string temporaryName_;   // in directory_ (Named)
    std::string temporaryPath_;   // directory_ / temporaryName_
    int directoryDescriptor_ = -1;  // the run's, never closed here
    int descriptor_ = -1;
    int heldDescriptor_ = -1;    // the written file's, for a writer that needs a path
    int targetDescriptor_ = -1;  // the existing file (InPlace)
    std::string writerPath_;
    std::optional<struct stat> replaced_;  // the regular file the output replaces
    std::FILE *stream_ = nullptr;
    std::unique_ptr<char[]> streamBuffer_;  // outlives stream_
    bool committed_ = false;
};

}  // namespace zazid::rfxdump
