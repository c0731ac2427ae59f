#pragma once

#include "support/FakeCameraBackend.h"
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/DesignerAdapterStatusService.h"
#include "Capture/CameraContextService.h"
#include "Capture/CameraService.h"
#include "Capture/CaptureService.h"
#include "Capture/SessionRecorder.h"
#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Feedback/AppAnnotationStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/ClusterClient.h"
#include "Lanes/FakeSystemLanguageModel.h"
#include "Platform/Endpoints.h"
#include "SideRail/LoginStripModel.h"
#include "VoiceInput/VoiceModeService.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <memory>

// The strip's partners as the studio makes them, in the test program's
// temporary home: this machine's Ollama is a loopback fake and the camera a
// scripted device. Each rig starts without a profile and without adapters.
struct StripRig
{
    FakeHttpServer ollama;
    ClusterClient cluster;
    ChatViewModel chat{cluster};
    ProfileStore profileStore;
    CaptureService captureService;
    DesignerAdapterStatusService adapterStatus;
    VoiceModeService voiceMode;
    std::unique_ptr<AppleIntelligenceService> appleAI = std::make_unique<AppleIntelligenceService>();
    AppAnnotationStore annotationStore;
    // Declared before camera, so the backend that the camera owns, which is given this script's
    // address, is destroyed before the script.
    FakeCameraBackend::Script cameraScript;
    // Non-owning; the only way to reach the backend once CameraService owns it.
    FakeCameraBackend *cameraDevice = nullptr;
    std::unique_ptr<CameraService> camera;
    CameraContextService cameraContext;
    SessionRecorder recorder;
    // Declared last, so it is built after and destroyed before every partner it points to.
    LoginStripModel strip;

    StripRig()
    {
        // Set before any partner is wired, so their requests to that endpoint reach the loopback
        // fake.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        profileStore.reset();
        writeAdapters(std::nullopt, 0, 0);
        // The raw pointer is taken before the unique_ptr moves into CameraService; after the move
        // only cameraDevice reaches the backend.
        auto device = std::make_unique<FakeCameraBackend>(&cameraScript);
        cameraDevice = device.get();
        camera = std::make_unique<CameraService>(std::move(device));
        strip.setCluster(&cluster);
        strip.setChat(&chat);
        strip.setProfileStore(&profileStore);
        strip.setCaptureService(&captureService);
        strip.setAdapterStatus(&adapterStatus);
        strip.setVoiceMode(&voiceMode);
        strip.setAppleAI(appleAI.get());
        strip.setAnnotationStore(&annotationStore);
        strip.setCamera(camera.get());
        strip.setCameraContext(&cameraContext);
        strip.setRecorder(&recorder);
    }

    ~StripRig()
    {
        recorder.stop();
        // The next rig, and the rail's tests, start without adapters.
        writeAdapters(std::nullopt, 0, 0);
    }

    // The on-device layer with a model that answers.
    void appleOn()
    {
        // The new service is probed before the strip is pointed at it.
        appleAI = std::make_unique<AppleIntelligenceService>(FakeSystemLanguageModel::make());
        appleAI->probeAvailability();
        strip.setAppleAI(appleAI.get());
    }

    // The installed (active) adapter, `folders` trained adapter folders and
    // `discovered` adapters found on this machine.
    void writeAdapters(const std::optional<QString> &active, int folders, int discovered)
    {
        const QDir support(AppPaths::appSupport());
        // Makes sure the support folder exists before files are written into it.
        support.mkpath(QStringLiteral("."));
        const auto write = [&](const QString &name, const QJsonArray &records) {
            QFile file(support.filePath(name));
            // An empty record list deletes the file instead of writing [], so no adapters means no
            // file at all.
            if (records.isEmpty()) {
                file.remove();
                return;
            }
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(QJsonDocument(records).toJson());
        };
        // With no active adapter the install-records file is removed.
        write(AdapterInstallerService::installRecordsFileName,
              active ? QJsonArray{QJsonObject{{"modelName", *active}}} : QJsonArray{});
        QJsonArray found;
        // Discovered records use snake_case keys, unlike the install record's modelName; e.g.
        // discovered = 2 writes mac-0 and mac-1 with paths under /adapters/.
        for (int i = 0; i < discovered; ++i)
            found.append(QJsonObject{{"model_name", QStringLiteral("mac-%1").arg(i)},
                                     {"adapter_path", QStringLiteral("/adapters/mac-%1").arg(i)}});
        write(AdapterInstallerService::macRecordsFileName, found);
        QDir adapters(DesignerAdapterStatusService::adaptersDir());
        // Folders left by an earlier call are removed first, so exactly `folders` folders exist
        // afterwards.
        adapters.removeRecursively();
        for (int i = 0; i < folders; ++i)
            adapters.mkpath(QStringLiteral("designer-%1").arg(i));
        // Re-reads the files just written, so the status matches them before the caller checks
        // anything.
        adapterStatus.refresh();
    }

    void showFrame()
    {
        // Blocks until the camera has started; the frame number read next is the baseline.
        QCoro::waitFor(camera->start());
        const int before = camera->frameNumber();
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(QColor(40, 90, 140));
        cameraDevice->sendFrame(frame);
        // Keeps processing events until the frame has been counted.
        QTRY_VERIFY(camera->frameNumber() > before);
    }
};
