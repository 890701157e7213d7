// The checker options a document is checked with. The command line gives the defaults;
// initializationOptions, then each workspace/didChangeConfiguration, may set any of them:
//   {"nestcheck": {"warnings": false, "modern": true}}   (or the inner object alone)
// A key that a later layer leaves out keeps the value of the layer below it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nestcheck::lsp {

struct SettingsLayer {
    std::optional<bool> warnings;  // false: -q
    std::optional<bool> modern;    // true: --modern
};

class Settings {
public:
    // Only the options that change what is reported are kept: -q, -s, --modern, the rule
    // switches and --max-messages (none by default: an editor shows every diagnostic).
    explicit Settings(const std::vector<std::string>& command_line);

    // Reads one layer from a client's JSON; the problems found (a key of the wrong type)
    // are appended, one line each. Returns whether the options changed.
    bool set_initialization(const nlohmann::json& value, std::vector<std::string>& problems);
    bool set_configuration(const nlohmann::json& value, std::vector<std::string>& problems);

    // The options for check_document, with no project file.
    const std::vector<std::string>& options() const { return options_; }
    // The same over the options of a document's project file: the command line, then the
    // client's layers, come after them and win.
    std::vector<std::string> options_for(const std::vector<std::string>& project) const;

private:
    void recompute();

    bool cl_warnings_ = true;
    bool cl_modern_ = false;
    std::string cl_max_messages_;            // empty: none given
    std::vector<std::string> cl_switches_;   // --disable and --enable, in order
    SettingsLayer initialization_;
    SettingsLayer configuration_;
    std::vector<std::string> options_;
};

SettingsLayer read_settings_layer(const nlohmann::json& value, std::vector<std::string>& problems);

}  // namespace nestcheck::lsp
