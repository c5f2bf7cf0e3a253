/*
 * Gives a test a private PostgreSQL server by driving PostgreSQL's own command-line programs.
 * Start finds the binaries, makes a directory, prepares a cluster in it with initdb and starts it
 * with pg_ctl; a step that fails yields null and a reason. The order matters: the directory must
 * belong to the server's user before initdb writes there, and the settings must be in the
 * configuration before launch. Scripts then go to psql over the socket in that directory. Each of
 * these programs passes through run, which changes user under root.
 */
#include "tests/tools/postgres_server.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace zazid {
namespace {

constexpr const char *kInstalledVersions = "/usr/lib/postgresql";
constexpr const char *kServerUser = "postgres";
constexpr const char *kRunAsUser = "/usr/sbin/runuser";
constexpr const char *kDirectoryPattern = "/tmp/zazid-pg-XXXXXX";

// The bin directory of the newest PostgreSQL installed the Debian way.
std::optional<fs::path> FindBinaries() {
    std::error_code error;
    std::vector<fs::path> found;
    // With an error_code, a missing directory gives an empty loop instead of an exception, so no
    // installation ends as nullopt.
    for (const auto &entry : fs::directory_iterator(kInstalledVersions, error)) {
        if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
    }
    if (found.empty()) return std::nullopt;
    // The version directories are compared as numbers: as text "9" would sort after "15". A name
    // that does not start with a number counts as 0 and sorts first.
    std::sort(found.begin(), found.end(), [](const fs::path &a, const fs::path &b) {
        return std::atoi(a.parent_path().filename().c_str()) <
               std::atoi(b.parent_path().filename().c_str());
    });
    return found.back();
}

void WriteText(const fs::path &path, const std::string &text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string Failure(const std::string &what, const ProgramRun &run) {
    return what + " failed with status " + std::to_string(run.status) + ": " + run.err + run.out;
}

}  // namespace

bool PostgresServer::Installed() { return FindBinaries().has_value(); }

std::unique_ptr<PostgresServer> PostgresServer::Start(std::string &whyNot) {
    const std::optional<fs::path> binaries = FindBinaries();
    if (!binaries) {
        whyNot = std::string("no PostgreSQL server is installed under ") + kInstalledVersions +
                 " (scripts/setup installs Debian's postgresql)";
        return nullptr;
    }
    std::string pattern = kDirectoryPattern;
    // mkdtemp replaces the X's in place, so from here on pattern holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        whyNot = "cannot make a temporary directory for the server";
        return nullptr;
    }
    // From here the object owns the directory: each early return below destroys it, and the
    // destructor removes what was made so far.
    std::unique_ptr<PostgresServer> server(new PostgresServer(pattern, *binaries));
    if (geteuid() == 0) {
        const passwd *user = getpwnam(kServerUser);
        if (user == nullptr) {
            whyNot = std::string("running as root, and there is no user ") + kServerUser +
                     " to run the server as";
            return nullptr;
        }
        // mkdtemp makes the directory for its owner alone, so without this the postgres user could
        // not enter it.
        if (chown(pattern.c_str(), user->pw_uid, user->pw_gid) != 0) {
            whyNot = "cannot give the server's directory to " + std::string(kServerUser);
            return nullptr;
        }
    }
    if (std::optional<std::string> problem = server->initialise()) {
        whyNot = *problem;
        return nullptr;
    }
    if (std::optional<std::string> problem = server->launch()) {
        whyNot = *problem;
        return nullptr;
    }
    return server;
}

std::optional<std::string> PostgresServer::initialise() {
    // With trust authentication psql connects without a password, and -U fixes the superuser's
    // name whoever runs the test. The C locale keeps sort order the same on every machine.
    const ProgramRun made =
        run("initdb", {"-D", (directory_ / "data").string(), "-A", "trust", "-U", kServerUser, "-E",
                       "UTF8", "--locale=C", "--no-sync", "--no-instructions"});
    if (made.status != 0) return Failure("initdb", made);
    // Only the socket in the directory; the directory's name has no quote.
    const std::string settings = "listen_addresses = ''\nunix_socket_directories = '" +
                                 directory_.string() + "'\nfsync = off\n";
    std::string config = ReadFile(directory_ / "data" / "postgresql.conf");
    // Appended at the end because PostgreSQL takes the last of repeated settings, so these
    // override what initdb wrote.
    WriteText(directory_ / "data" / "postgresql.conf", config + settings);
    return std::nullopt;
}

std::optional<std::string> PostgresServer::launch() {
    // -w waits until the server accepts connections, so a query may follow as soon as Start
    // returns.
    const ProgramRun started = run("pg_ctl", {"-D", (directory_ / "data").string(), "-l",
                                              (directory_ / "log").string(), "-w", "-s", "start"});
    if (started.status != 0) {
        return Failure("pg_ctl start", started) + ReadFile(directory_ / "log");
    }
    running_ = true;
    return std::nullopt;
}

PostgresServer::~PostgresServer() {
    if (running_) {
        // Immediate mode skips the orderly shutdown, as the data is about to be deleted; -w makes
        // sure the server has ended before its files go.
        run("pg_ctl",
            {"-D", (directory_ / "data").string(), "-m", "immediate", "-w", "-s", "stop"});
    }
    std::error_code error;
    fs::remove_all(directory_, error);
}

std::vector<std::string> PostgresServer::asServerUser(
    const std::string &program, const std::vector<std::string> &arguments) const {
    std::vector<std::string> words;
    // Without root the program runs directly, so the cluster belongs to the calling user.
    if (geteuid() == 0) words = {kRunAsUser, "-u", kServerUser, "--"};
    words.push_back((binaries_ / program).string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

ProgramRun PostgresServer::run(const std::string &program,
                               const std::vector<std::string> &arguments,
                               const fs::path &input) const {
    std::vector<std::string> words = asServerUser(program, arguments);
    const std::string first = words.front();
    words.erase(words.begin());
    return RunProgram(first, words, directory_, input);
}

ProgramRun PostgresServer::runScript(const fs::path &script,
                                     const std::vector<std::string> &variables,
                                     bool stopAtFirstError) const {
    // -X keeps a user's psqlrc from changing the results, and -h with a directory selects the unix
    // socket there.
    std::vector<std::string> arguments = {"-X", "-q",        "-h", directory_.string(),
                                          "-U", kServerUser, "-d", "postgres"};
    if (stopAtFirstError) {
        arguments.push_back("-v");
        arguments.push_back("ON_ERROR_STOP=1");
    }
    for (const std::string &variable : variables) {
        arguments.push_back("-v");
        arguments.push_back(variable);
    }
    return run("psql", arguments, script);
}

ProgramRun PostgresServer::runSql(const std::string &sql,
                                  const std::vector<std::string> &variables) const {
    // The name is fixed, so calls on one server must not overlap.
    const fs::path script = directory_ / "query.sql";
    WriteText(script, sql);
    ProgramRun result = runScript(script, variables);
    fs::remove(script);
    return result;
}

}  // namespace zazid
