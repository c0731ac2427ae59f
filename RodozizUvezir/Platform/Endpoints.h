#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

// Every outside address and tool path the studio uses, in one table.
//
// The defaults are the studio's; a JSON file named by the environment variable
// RODOZIZUVEZIR_ENDPOINTS may replace any of them:
//     { "routerDaemon": "http://127.0.0.1:18997", "ollamaTool": "/opt/bin/ollama" }
// The file is read once, on first use. A missing or malformed file leaves the
// defaults in place and logs one line saying why; unknown names are ignored.
namespace Endpoints {

inline constexpr char overrideVariable[] = "RODOZIZUVEZIR_ENDPOINTS";

// Names of the entries.
inline const QString routerDaemon = QStringLiteral("routerDaemon");
inline const QString mlxServerPrimary = QStringLiteral("mlxServerPrimary");
inline const QString mlxServerSecondary = QStringLiteral("mlxServerSecondary");
inline const QString ollamaMac = QStringLiteral("ollamaMac");
// The model of this machine's Ollama that stands in for the on-device model;
// empty: its smallest chat model.
inline const QString onDeviceModel = QStringLiteral("onDeviceModel");
inline const QString ollamaWindows = QStringLiteral("ollamaWindows");
inline const QString ollamaDera2 = QStringLiteral("ollamaDera2");
inline const QString ollamaPeer3 = QStringLiteral("ollamaPeer3");
// The training host's Ollama: its primary name, then its fallback address.
inline const QString trainingHost = QStringLiteral("trainingHost");
inline const QString trainingHostFallback = QStringLiteral("trainingHostFallback");
inline const QString lmStudio = QStringLiteral("lmStudio");
// The LM Studio program to launch (empty: looked for in the usual places) and
// its web site.
inline const QString lmStudioApp = QStringLiteral("lmStudioApp");
inline const QString lmStudioWebsite = QStringLiteral("lmStudioWebsite");
// A local EXO model runtime's server.
inline const QString exo = QStringLiteral("exo");
inline const QString voiceCloneDaemon = QStringLiteral("voiceCloneDaemon");
inline const QString localVoiceService = QStringLiteral("localVoiceService");
// The cloud speech services' base addresses.
inline const QString elevenLabsApi = QStringLiteral("elevenLabsApi");
inline const QString openAIApi = QStringLiteral("openAIApi");
inline const QString growthDaemon = QStringLiteral("growthDaemon");
inline const QString fullDuplexVoice = QStringLiteral("fullDuplexVoice");
inline const QString imageDaemon = QStringLiteral("imageDaemon");
inline const QString comfyUI = QStringLiteral("comfyUI");
// The twin daemon's page ("http://<host>:8765/twin"). Empty by default: the
// twin views then show the bundled page, and the fleet and folder names they
// hand it stay on this machine.
inline const QString twinDaemon = QStringLiteral("twinDaemon");
inline const QString webSearch = QStringLiteral("webSearch");
// The host of the search page's own redirect links, which wrap each result's address.
inline const QString webSearchRedirectHost = QStringLiteral("webSearchRedirectHost");
inline const QString phoneWebAppPort = QStringLiteral("phoneWebAppPort");
inline const QString ollamaTool = QStringLiteral("ollamaTool");
inline const QString ffmpegTool = QStringLiteral("ffmpegTool");
inline const QString pythonTool = QStringLiteral("pythonTool");
inline const QString serviceManagerTool = QStringLiteral("serviceManagerTool");
inline const QString ipTool = QStringLiteral("ipTool");
// The sound server's control tool (PulseAudio's, or PipeWire's PulseAudio server).
inline const QString soundServerTool = QStringLiteral("soundServerTool");
// The desktop's sound settings program; opened on its "sound" panel.
inline const QString soundSettingsTool = QStringLiteral("soundSettingsTool");
// A WAV file that replaces the microphone for speech recognition; empty: the real input.
inline const QString speechInputFile = QStringLiteral("speechInputFile");
inline const QString adapterManifest = QStringLiteral("adapterManifest");
// Ollama's web pages the model browser points the user to.
inline const QString ollamaDownloadPage = QStringLiteral("ollamaDownloadPage");
inline const QString ollamaWebDomain = QStringLiteral("ollamaWebDomain");
inline const QString ollamaLibrary = QStringLiteral("ollamaLibrary");
// Opened in the browser by the sign-up's Google way.
inline const QString googleSignInPage = QStringLiteral("googleSignInPage");
// The phone companion app's download page, shown as a QR code.
inline const QString companionDownloadPage = QStringLiteral("companionDownloadPage");

// The text of an entry; empty for an unknown name.
QString value(const QString &name);
QUrl url(const QString &name);
int port(const QString &name);

// The built-in table, before any override.
const QHash<QString, QString> &defaults();

// Builds the table from defaults and an override file; used at start and by tests.
QHash<QString, QString> load(const QString &overrideFile, QString *problem = nullptr);

// Re-reads the override variable; for tests that change it after first use.
void reload();

} // namespace Endpoints
