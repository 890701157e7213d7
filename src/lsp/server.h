// The protocol's state and its documents: one message in, responses and notifications
// out. Checks are separate steps, so that the loop around the server can take in every
// message that has arrived before it checks, and drop a check that a newer text made stale.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/settings.h"
#include "nestcheck/diagnostics.h"

namespace nestcheck::lsp {

// Where the server's messages go (framing is the caller's), and its log lines.
class Outbox {
public:
    virtual ~Outbox() = default;
    virtual void send(const std::string& json_text) = 0;
    virtual void log(const std::string& line) { (void)line; }
};

// JSON-RPC and protocol error codes.
enum ErrorCode : int {
    PARSE_ERROR = -32700,
    INVALID_REQUEST = -32600,
    METHOD_NOT_FOUND = -32601,
    INVALID_PARAMS = -32602,
    INTERNAL_ERROR = -32603,
    SERVER_NOT_INITIALIZED = -32002,
};

// A finished check, to be published unless the document changed since.
struct CheckResult {
    std::string uri;
    std::uint64_t revision;
    std::vector<Diagnostic> records;
};

class Server {
public:
    Server(const std::vector<std::string>& command_line, Outbox& out);

    // False when the body is not JSON, a sign that the framing went wrong. The body's
    // bytes are used up (a document's text takes over its buffer).
    bool handle(std::string& body);
    bool handle(std::string&& body) { return handle(body); }
    // A frame whose header could not be read.
    void handle_bad_header(const std::string& problem);

    // Checks one document that waits for a check (the oldest change first); none: empty.
    std::optional<CheckResult> check_next();
    // Publishes a check's diagnostics if its document still has the text it checked.
    void publish(const CheckResult& result);
    bool has_waiting_checks() const;

    bool exit_requested() const { return exit_requested_; }
    // The exit status the protocol asks for: 0 after shutdown, 1 otherwise.
    int exit_status() const { return shut_down_ ? 0 : 1; }

private:
    struct Document {
        std::string text;
        std::vector<std::string> project;  // the options of its project file
        nlohmann::json version;       // null when the client gave none
        std::uint64_t revision = 0;   // this server's count of texts and option changes
        bool waiting = false;         // a check of this revision is due
        std::uint64_t waiting_since = 0;
        // The diagnostics last published that carry a fix, for the quick fixes; valid for
        // the revision they were found in.
        std::uint64_t fixes_revision = 0;
        std::vector<std::pair<nlohmann::json, Fix>> fixes;
    };
    using Documents = std::map<std::string, Document>;
    using Params = nlohmann::json&;  // handlers may take strings over
    // A request's id as JSON text, as the client wrote it ("null" where it has none).
    using Id = std::string;

    void handle_request(const Id& id, const std::string& method, Params params);
    void handle_notification(const std::string& method, Params params);

    nlohmann::json initialize(Params params);
    nlohmann::json code_actions(Params params);
    void did_open(Params params);
    void did_change(Params params);
    void did_save(Params params);
    void did_close(Params params);
    void did_change_configuration(Params params);

    void set_text(const std::string& uri, std::string&& text, const nlohmann::json& version);
    // Reads the project file that applies to the document (from its directory up), and
    // says what is wrong with it.
    void read_project_file(const std::string& uri, Document& doc);
    void mark_waiting(Documents::iterator doc);
    void publish_json(const std::string& uri, const nlohmann::json& version, nlohmann::json diagnostics);

    void respond(const Id& id, const nlohmann::json& result);
    void respond_error(const Id& id, int code, const std::string& message);
    void send(const nlohmann::json& message);
    void log_problems(const std::vector<std::string>& problems);

    Outbox& out_;
    Settings settings_;
    Documents documents_;
    // The documents whose check is due, by the time they began to wait: the oldest first.
    std::map<std::uint64_t, Documents::iterator> waiting_;
    std::uint64_t next_revision_ = 1;
    std::uint64_t change_clock_ = 0;
    bool initialized_ = false;
    bool shut_down_ = false;
    bool exit_requested_ = false;
};

}  // namespace nestcheck::lsp
