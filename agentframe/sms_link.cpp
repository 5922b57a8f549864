#include "agentframe/sms_link.h"

void CSMSLink::SetLogPath(const std::filesystem::path& path) { log_path_ = path; }
