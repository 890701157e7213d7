/*
 * Turns JSON-RPC message bodies into document state, replies and published diagnostics. handle
 * vets a body and routes it to a request or notification handler; those that alter a document's
 * text or options go through mark_waiting, which gives it a new revision and a place in waiting_.
 * The caller then takes a result from check_next and passes it to publish, which drops it if the
 * revision has moved on. Code actions reuse the fixes publish stored, under the same revision
 * test. waiting_ holds iterators into documents_, so an entry must leave waiting_ before its
 * document is erased.
 */
#include "lsp/server.h"

#include <algorithm>
#include <cctype>

#include <utility>

#include "protocol/diagnostic_json.h"
#include "protocol/fix_edit.h"
#include "protocol/json_reader.h"

namespace nestcheck::lsp {

namespace {

using nlohmann::json;

// Thrown by a handler whose params lack what it needs; answered as invalid params.
struct BadParams {
    std::string what;
};

// A missing key or a non-object gives a shared null, so lookups can be chained:
// member(member(params, "context"), "only") is null when context is absent. Otherwise the
// reference points into object and lives no longer than it.
const json& member(const json& object, const char* key) {
    static const json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

// where only names the parent in the error text: a missing uri reads "textDocument.uri is not a
// string".
const std::string& string_member(const json& object, const char* key, const char* where) {
    const json& value = member(object, key);
    if (!value.is_string()) throw BadParams{std::string(where) + "." + key + " is not a string"};
    return value.get_ref<const std::string&>();
}

// The same for a string that the handler takes over (a document's text).
std::string& movable_string_member(json* object, const char* key, const char* where) {
    // did_open passes the result of find_member unchecked, so a null pointer has to fail here just
    // as a missing key does.
    if (object && object->is_object()) {
        auto it = object->find(key);
        if (it != object->end() && it->is_string()) return it->get_ref<std::string&>();
    }
    throw BadParams{std::string(where) + "." + key + " is not a string"};
}

json* find_member(json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string& document_uri(const json& params) {
    return string_member(member(params, "textDocument"), "uri", "textDocument");
}

// Null passes, so a message with "id": null counts as a request and is answered; one without the
// key is a notification.
bool valid_id(const json& id) { return id.is_string() || id.is_number() || id.is_null(); }

// Strings the client sent are valid UTF-8; replace keeps any other text from throwing.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

const std::string NO_ID = "null";

}  // namespace

Server::Server(const std::vector<std::string>& command_line, Outbox& out)
    : out_(out), settings_(command_line) {}

void Server::send(const json& message) { out_.send(dumped(message)); }

// Written by hand around the id, which goes back exactly as it came.
void Server::respond(const Id& id, const json& result) {
    // id is already JSON text, with its quotes if it is a string, so it must not be dumped again.
    out_.send("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":" + dumped(result) + "}");
}

void Server::respond_error(const Id& id, int code, const std::string& message) {
    const json error = {{"code", code}, {"message", message}};
    out_.send("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"error\":" + dumped(error) + "}");
}

void Server::log_problems(const std::vector<std::string>& problems) {
    for (const std::string& p : problems) out_.log(p);
}

void Server::handle_bad_header(const std::string& problem) {
    respond_error(NO_ID, PARSE_ERROR, "unreadable message header: " + problem);
}

bool Server::handle(std::string& body) {
    ReadMessage read;
    if (!read_message(body, read)) {
        respond_error(NO_ID, PARSE_ERROR, "message is not valid JSON");
        return false;
    }
    json& message = read.value;
    if (!message.is_object()) {
        respond_error(NO_ID, INVALID_REQUEST, "message is not a JSON object");
        return true;
    }
    auto id_it = message.find("id");
    const bool has_id = id_it != message.end();
    // A number takes its source text, so no digit is lost to conversion; a string is dumped to
    // regain its quotes. An id of another type, such as an array, becomes null and, unless the
    // message is a response, is refused below.
    const Id id = !has_id || !valid_id(*id_it) ? NO_ID : id_it->is_number() ? read.id_text : dumped(*id_it);
    auto method_it = message.find("method");
    // Must come before the validity check, which would answer a response with an error for its
    // lack of a method.
    if (method_it == message.end() && has_id &&
        (message.contains("result") || message.contains("error"))) {
        return true;  // a response; this server sends no requests, so there is nothing to match
    }
    if (member(message, "jsonrpc") != "2.0" || method_it == message.end() || !method_it->is_string() ||
        (has_id && !valid_id(*id_it))) {
        respond_error(id, INVALID_REQUEST, "not a JSON-RPC 2.0 request or notification");
        return true;
    }
    const std::string method = method_it->get<std::string>();
    auto params_it = message.find("params");
    // Absent params become a null value, the same as an explicit null; in the handlers, lookups in
    // it give null or BadParams.
    json no_params;
    json& params = params_it == message.end() ? no_params : *params_it;
    if (!params.is_null() && !params.is_object() && !params.is_array()) {
        if (has_id) respond_error(id, INVALID_REQUEST, "params are neither an object nor an array");
        return true;
    }
    // BadParams does not derive from json::exception, so each needs its own catch. Exceptions of
    // other types leave handle.
    try {
        if (has_id) handle_request(id, method, params);
        else handle_notification(method, params);
    } catch (const BadParams& bad) {
        if (has_id) respond_error(id, INVALID_PARAMS, bad.what);
        else out_.log(method + ": " + bad.what + "; ignored");
    } catch (const json::exception& e) {
        // A shape of params that no handler foresaw: an answer, not the end of the session.
        if (has_id) respond_error(id, INTERNAL_ERROR, e.what());
        else out_.log(method + ": " + e.what() + "; ignored");
    }
    return true;
}

void Server::handle_request(const Id& id, const std::string& method, Params params) {
    if (method == "initialize") {
        if (initialized_) return respond_error(id, INVALID_REQUEST, "initialize was already received");
        json result = initialize(params);
        // Set only once initialize has returned: if it throws, the client gets an error and may
        // send initialize again.
        initialized_ = true;
        return respond(id, result);
    }
    if (!initialized_) return respond_error(id, SERVER_NOT_INITIALIZED, "initialize must come first");
    if (shut_down_) return respond_error(id, INVALID_REQUEST, "the server is shut down");
    if (method == "shutdown") {
        // From here on requests are refused, a second shutdown included, and exit is the one
        // notification that still has an effect.
        shut_down_ = true;
        return respond(id, nullptr);
    }
    if (method == "textDocument/codeAction") return respond(id, code_actions(params));
    respond_error(id, METHOD_NOT_FOUND, "unknown method " + method);
}

void Server::handle_notification(const std::string& method, Params params) {
    // Tested ahead of the state check, so exit works before initialize and after shutdown. It only
    // sets a flag; the caller has to read exit_requested and stop.
    if (method == "exit") {
        exit_requested_ = true;
        return;
    }
    // Before initialize, and after shutdown, notifications are dropped.
    if (!initialized_ || shut_down_) return;
    // Unknown notifications ($/cancelRequest, $/setTrace, ...) are ignored as the protocol asks.
    static const std::map<std::string, void (Server::*)(Params)> table = {
        {"textDocument/didOpen", &Server::did_open},
        {"textDocument/didChange", &Server::did_change},
        {"textDocument/didSave", &Server::did_save},
        {"textDocument/didClose", &Server::did_close},
        {"workspace/didChangeConfiguration", &Server::did_change_configuration},
    };
    auto it = table.find(method);
    if (it != table.end()) (this->*(it->second))(params);
}

// Bad initializationOptions are logged, not refused, and the reply still goes out. "change": 1
// asks the client for whole texts, which did_change depends on, so the two must be altered
// together.
json Server::initialize(Params params) {
    std::vector<std::string> problems;
    settings_.set_initialization(member(params, "initializationOptions"), problems);
    log_problems(problems);
    return {
        {"capabilities",
         {{"positionEncoding", "utf-16"},
          {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
          {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
        {"serverInfo", {{"name", "nestcheck"}, {"version", NESTCHECK_VERSION}}},
    };
}

// Creates the document if it is new. version may refer to the document's own version, as did_save
// passes it: the conditional yields a copy before the assignment.
void Server::set_text(const std::string& uri, std::string&& text, const json& version) {
    auto doc = documents_.try_emplace(uri).first;
    doc->second.text = std::move(text);
    doc->second.version = version.is_number_integer() ? version : json();
    mark_waiting(doc);
}

// Each change brings a new revision, but a waiting document keeps its place: after changes to A,
// B, A the order is A, then B, and A is checked once, in its latest state. Without the early
// return, A would be listed twice.
void Server::mark_waiting(Documents::iterator doc) {
    doc->second.revision = next_revision_++;
    if (doc->second.waiting) return;
    doc->second.waiting = true;
    doc->second.waiting_since = change_clock_++;
    // change_clock_ only grows, so the new key belongs at the end. Map iterators stay valid while
    // other documents come and go, which lets waiting_ keep them.
    waiting_.emplace_hint(waiting_.end(), doc->second.waiting_since, doc);
}

namespace {

// The directory of a file: URI, as the system names it; empty for any other URI.
std::string directory_of_uri(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return std::string();
    std::size_t from = scheme.size();
    // An empty host and localhost both mean this machine; with another host the next character is
    // not '/', and the result is empty.
    if (uri.compare(from, 9, "localhost") == 0) from += 9;
    if (from >= uri.size() || uri[from] != '/') return std::string();
    std::string path;
    for (std::size_t i = from; i < uri.size(); ++i) {
        const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        // Escapes are decoded byte by byte, so a character of several UTF-8 bytes is put together
        // from several escapes. A '%' without two hex digits after it is kept as it stands.
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) && hex(uri[i + 2])) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    // path begins with '/', so rfind succeeds. Position 0 is the root, which substr would turn
    // into an empty string, read by the caller as no directory.
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// Clears the old options first, so a URI without a directory leaves none. It queues no check; that
// is left to the callers.
void Server::read_project_file(const std::string& uri, Document& doc) {
    doc.project.clear();
    const std::string directory = directory_of_uri(uri);
    if (directory.empty()) return;
    const ProjectOptions found = project_options(directory);
    if (!found.problem.empty()) out_.log(found.problem + "; the document is checked without it");
    doc.project = found.options;
}

void Server::did_open(Params params) {
    json* item = find_member(params, "textDocument");
    const std::string uri = string_member(member(params, "textDocument"), "uri", "textDocument");
    std::string& text = movable_string_member(item, "text", "textDocument");
    // The text is looked up before documents_[uri] creates an entry, so params without a text
    // leave no empty document behind.
    read_project_file(uri, documents_[uri]);
    set_text(uri, std::move(text), member(*item, "version"));
}

void Server::did_change(Params params) {
    const std::string& uri = document_uri(params);
    json* changes = find_member(params, "contentChanges");
    if (!changes || !changes->is_array() || changes->empty())
        throw BadParams{"contentChanges is not a list of changes"};
    // Full synchronisation: the last change is the whole new text.
    json& last = changes->back();
    // With a range, text would be only a part of the document, and storing it as the whole would
    // lose the rest.
    if (last.is_object() && last.contains("range"))
        throw BadParams{"a change with a range; this server takes whole texts only"};
    std::string& text = movable_string_member(&last, "text", "contentChanges[]");
    // Only logged: set_text then creates the document, which has no project options until a save
    // reads them.
    if (documents_.find(uri) == documents_.end()) out_.log("didChange of a document not opened: " + uri);
    set_text(uri, std::move(text), member(member(params, "textDocument"), "version"));
}

void Server::did_save(Params params) {
    // The text is unchanged by a save; a client that sends it anyway is taken at its word.
    const std::string& uri = document_uri(params);
    const json& text = member(params, "text");
    auto it = documents_.find(uri);
    if (it == documents_.end()) return;
    // A save is when a project file changed beside it would be taken up.
    const std::vector<std::string> project = it->second.project;
    // Overwrites the options, hence the copy above to compare with. If the text differs too, the
    // check queued by set_text covers both changes.
    read_project_file(uri, it->second);
    if (text.is_string() && it->second.text != text.get_ref<const std::string&>())
        set_text(uri, std::string(text.get_ref<const std::string&>()), it->second.version);
    else if (it->second.project != project)
        mark_waiting(it);
}

void Server::did_close(Params params) {
    const std::string uri = document_uri(params);
    auto doc = documents_.find(uri);
    if (doc == documents_.end()) return;
    // Must precede the erase of the document: the entry holds an iterator to it, which check_next
    // would otherwise use after it became invalid.
    if (doc->second.waiting) waiting_.erase(doc->second.waiting_since);
    documents_.erase(doc);
    // An empty list makes the client clear the diagnostics it still shows for the document.
    publish_json(uri, json(), json::array());
}

void Server::did_change_configuration(Params params) {
    std::vector<std::string> problems;
    // Each document is checked again where its options change: they lie over its project file's.
    std::vector<std::vector<std::string>> before;
    // before[i] belongs to the i-th document in map order. Nothing between the two loops adds or
    // removes a document, so i stays in step.
    for (const auto& entry : documents_) before.push_back(settings_.options_for(entry.second.project));
    settings_.set_configuration(member(params, "settings"), problems);
    log_problems(problems);
    std::size_t i = 0;
    for (auto doc = documents_.begin(); doc != documents_.end(); ++doc, ++i)
        if (settings_.options_for(doc->second.project) != before[i]) mark_waiting(doc);
}

bool Server::has_waiting_checks() const { return !waiting_.empty(); }

std::optional<CheckResult> Server::check_next() {
    if (waiting_.empty()) return std::nullopt;
    auto doc = waiting_.begin()->second;
    waiting_.erase(waiting_.begin());
    // Cleared so that a later change queues the document again. The result carries the URI and
    // revision, not the iterator, as the document may be closed before publish is called.
    doc->second.waiting = false;
    return CheckResult{doc->first, doc->second.revision, check_document(doc->second.text, settings_.options_for(doc->second.project))};
}

void Server::publish(const CheckResult& result) {
    auto it = documents_.find(result.uri);
    // One counter serves all documents, so a document closed and opened again does not match a
    // check of its former text.
    if (it == documents_.end() || it->second.revision != result.revision) return;  // stale
    Document& doc = it->second;
    nlohmann::json diagnostics = to_lsp_diagnostics(doc.text, result.uri, result.records);
    doc.fixes.clear();
    doc.fixes_revision = result.revision;
    std::size_t next = 0;  // the published diagnostics are the records but the summary
    for (const Diagnostic& d : result.records) {
        if (!is_published(d)) continue;
        // next must advance for each published record, with a fix or without: given A without a
        // fix, the summary, then B with a fix, B pairs with diagnostics[1].
        if (d.fix.place != Fix::Place::NONE) doc.fixes.emplace_back(diagnostics[next], d.fix);
        ++next;
    }
    publish_json(result.uri, doc.version, std::move(diagnostics));
}

namespace {

// A missing line counts as 0; one that is a string throws a json::exception, which handle answers
// as an internal error.
std::int64_t line_of(const json& position) { return position.value("line", std::int64_t{0}); }

// Whether two ranges share a line: a diagnostic covers its line's text, and a cursor
// anywhere on that line, its indentation included, asks about it.
bool share_a_line(const json& a, const json& b) {
    return line_of(a.at("start")) <= line_of(b.at("end")) && line_of(b.at("start")) <= line_of(a.at("end"));
}

}  // namespace

// The quick fixes of the diagnostics in the range asked about, from the last check of the
// document's text as it stands; none while a newer text waits for its check.
json Server::code_actions(Params params) {
    const std::string& uri = document_uri(params);
    const json& range = member(params, "range");
    // share_a_line reads start and end with at, so their absence is caught here and answered as
    // invalid params.
    if (!range.is_object() || !member(range, "start").is_object() || !member(range, "end").is_object())
        throw BadParams{"range is not a range"};
    json actions = json::array();
    auto it = documents_.find(uri);
    // A fix names lines of the text that was checked, so on a newer text its edit could land in
    // the wrong place. Before the first publish fixes_revision is 0, which matches no queued
    // revision, as these start at 1.
    if (it == documents_.end() || it->second.fixes_revision != it->second.revision) return actions;
    const json& only = member(member(params, "context"), "only");
    // An absent only is null, not an array, and so lets the fixes through.
    if (only.is_array() && std::find(only.begin(), only.end(), "quickfix") == only.end()) return actions;
    const Document& doc = it->second;
    for (const auto& [diagnostic, fix] : doc.fixes) {
        if (!share_a_line(diagnostic.at("range"), range)) continue;
        const std::optional<FixEdit> edit = fix_edit(doc.text, fix);
        if (!edit) continue;
        json text_edit = {{"range", range_json(edit->range)}, {"newText", edit->new_text}};
        actions.push_back({{"title", fix_title(fix)},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({diagnostic})},
                           {"isPreferred", true},
                           {"edit", {{"changes", {{uri, json::array({text_edit})}}}}}});
    }
    return actions;
}

void Server::publish_json(const std::string& uri, const json& version, json diagnostics) {
    json params = {{"uri", uri}, {"diagnostics", std::move(diagnostics)}};
    // The key is left out, not sent as null, when the client gave no integer version or the
    // document was closed.
    if (!version.is_null()) params["version"] = version;
    send({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", std::move(params)}});
}

}  // namespace nestcheck::lsp
