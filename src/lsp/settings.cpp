#include "lsp/settings.h"

namespace nestcheck::lsp {

namespace {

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

bool pick(const std::optional<bool>& top, const std::optional<bool>& middle, bool bottom) {
    if (top) return *top;
    if (middle) return *middle;
    return bottom;
}

}  // namespace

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

Settings::Settings(const std::vector<std::string>& command_line) {
    for (const std::string& a : command_line) {
        if (a == "-q" || a == "-s") cl_warnings_ = false;
        else if (a == "--modern") cl_modern_ = true;
        else if (a.compare(0, 15, "--max-messages=") == 0) cl_max_messages_ = a;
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

void Settings::recompute() {
    options_.clear();
    if (!pick(configuration_.warnings, initialization_.warnings, cl_warnings_)) options_.push_back("-q");
    if (pick(configuration_.modern, initialization_.modern, cl_modern_)) options_.push_back("--modern");
    // An editor shows every diagnostic unless told otherwise.
    options_.push_back(cl_max_messages_);
}

}  // namespace nestcheck::lsp
