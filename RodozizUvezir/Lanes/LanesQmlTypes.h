#pragma once

class AppleIntelligenceService;
class BundledLLMService;

// Makes the two always-present lanes reachable from QML under the module
// "RodozizUvezir": the application's instances as the singletons
// AppleIntelligenceService and BundledLLMService, and the enumerations
// AppleIntelligenceAvailability.Kind and BundledLLMLoadState.Kind
// (e.g. `AppleIntelligenceService.availability.kind === AppleIntelligenceAvailability.Available`).
// The application object owns the services; QML never does.
void registerLanesQmlTypes(AppleIntelligenceService &onDevice, BundledLLMService &bundled);
