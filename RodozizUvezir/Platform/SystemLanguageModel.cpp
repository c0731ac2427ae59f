#include "SystemLanguageModel.h"

#include "OllamaOnDeviceModel.h"

// Linux has no model built into the system; this machine's Ollama serves one.
std::shared_ptr<SystemLanguageModel> SystemLanguageModel::platformDefault()
{
    return std::make_shared<OllamaOnDeviceModel>();
}
