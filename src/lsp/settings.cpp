/*
 * Merges the command line, the project file and two client layers into the argument list for a
 * check. For each flag the workspace configuration decides first, then the initialization options,
 * then the defaults beneath them. The constructor and both setters store their part and call
 * recompute, which keeps options() in step; options_for does the merging and changes no state.
 */
#include "lsp/settings.h"

namespace nestcheck::lsp {

namespace {

// A missing key, a null or a wrong type leaves into unset, so the layer below decides; only a
// wrong type is reported.
void read_flag(const nlohmann::json& object, const char* key, std::optional<bool>& into,
               std::vector<std::string>& problems) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    if (!it->is_boolean()) {
        problems.push_back(std::string("setting \"") + key + "\" is not true or false; ignored");
        return;
    }
    into = it->get<bool>();
}

// An explicit false counts as set: top unset, middle false and bottom true give false.
bool pick(const std::optional<bool>& top, const std::optional<bool>& middle, bool bottom) {
    if (top) return *top;
    if (middle) return *middle;
    return bottom;
}

}  // namespace

// Starts from an empty layer, so a key left out of a new configuration falls back to the layer
// below, not to the previous configuration.
SettingsLayer read_settings_layer(const nlohmann::json& value, std::vector<std::string>& problems) {
    SettingsLayer layer;
    if (value.is_null()) return layer;
    if (!value.is_object()) {
        problems.push_back("settings are not an object; ignored");
        return layer;
    }
    const nlohmann::json* section = &value;
    auto inner = value.find("nestcheck");
    if (inner != value.end()) {
        if (!inner->is_object()) {
            problems.push_back("setting \"nestcheck\" is not an object; ignored");
            return layer;
        }
        section = &*inner;
    }
    read_flag(*section, "warnings", layer.warnings, problems);
    read_flag(*section, "modern", layer.modern, problems);
    return layer;
}

// The last --max-messages wins, while rule switches add up in order.
Settings::Settings(const std::vector<std::string>& command_line) {
    for (const std::string& a : command_line) {
        if (a == "-q" || a == "-s") cl_warnings_ = false;
        else if (a == "--modern") cl_modern_ = true;
        else if (a.compare(0, 15, "--max-messages=") == 0) cl_max_messages_ = a;
        else if (a.compare(0, 10, "--disable=") == 0 || a.compare(0, 9, "--enable=") == 0) cl_switches_.push_back(a);
    }
    recompute();
}

bool Settings::set_initialization(const nlohmann::json& value, std::vector<std::string>& problems) {
    std::vector<std::string> before = options_;
    initialization_ = read_settings_layer(value, problems);
    recompute();
    return options_ != before;
}

bool Settings::set_configuration(const nlohmann::json& value, std::vector<std::string>& problems) {
    std::vector<std::string> before = options_;
    configuration_ = read_settings_layer(value, problems);
    recompute();
    return options_ != before;
}

void Settings::recompute() { options_ = options_for({}); }

// For example, project options --disable=a and --max-messages=5 with --enable=a on the command
// line give --disable=a, --enable=a, --max-messages=5.
std::vector<std::string> Settings::options_for(const std::vector<std::string>& project) const {
    std::vector<std::string> options;
    bool project_modern = false;
    std::string max_messages = "--max-messages=0";  // an editor shows every diagnostic
    for (const std::string& o : project) {
        if (o == "--modern") project_modern = true;
        else if (o.compare(0, 15, "--max-messages=") == 0) max_messages = o;
        else if (o.compare(0, 9, "--format=") != 0) options.push_back(o);  // the switches
    }
    options.insert(options.end(), cl_switches_.begin(), cl_switches_.end());
    if (!pick(configuration_.warnings, initialization_.warnings, cl_warnings_)) options.push_back("-q");
    // A project file's --modern ranks with the command line's, so a client's false overrides it.
    if (pick(configuration_.modern, initialization_.modern, cl_modern_ || project_modern)) options.push_back("--modern");
    options.push_back(cl_max_messages_.empty() ? max_messages : cl_max_messages_);
    return options;
}

}  // namespace nestcheck::lsp
