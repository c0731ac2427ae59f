#include "RailRig.h"
#include "StripRig.h"

#include "support/TestMain.h"

#include "Knowledge/KnowledgeTree.h"
#include "Onboarding/ConnectionDiagramModel.h"
#include "Setup/AppleIntelligenceStatus.h"

#include <QTest>

namespace {

// Every reason the on-device layer can give for having no model.
QList<AppleIntelligenceAvailability> unavailableStates()
{
    using Reason = SystemLanguageModel::UnavailableReason;
    QList<AppleIntelligenceAvailability> states{AppleIntelligenceAvailability::unknown()};
    for (Reason reason : {Reason::DeviceNotEligible, Reason::AppleIntelligenceNotEnabled, Reason::ModelNotReady,
                          Reason::Other, Reason::NoLocalModelServer, Reason::NoChatModelInstalled,
                          Reason::NamedModelNotInstalled})
        states << AppleIntelligenceAvailability::unavailable(AppleIntelligenceService::reasonText(reason));
    states << AppleIntelligenceAvailability::unavailable(QStringLiteral("No local model server is answering"));
    return states;
}

} // namespace

// Every text a user can read about the platform's on-device model (the side
// rail's router chip and its tooltip, the tool strip's adapter badge and its
// tooltip, the Designer's status line, the setup page's status row and the
// connection diagram's node), with the model answering and not, trained
// adapter or none: each names "on-device model", none names a vendor.
class OnDeviceModelNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void noTextNamesAVendor_data()
    {
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<bool>("trained");
        QTest::newRow("model and trained adapter") << true << true;
        QTest::newRow("model only") << true << false;
        QTest::newRow("trained adapter only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void noTextNamesAVendor()
    {
        QFETCH(bool, onDevice);
        QFETCH(bool, trained);
        const std::optional<QString> adapter =
            trained ? std::optional<QString>(QStringLiteral("rodozizuvezirer-mac-20260102-1200")) : std::nullopt;
        QStringList texts;

        {
            RailRig rig;
            KnowledgeTree tree;
            rig.loadLibrary(tree, 2);
            if (onDevice)
                rig.appleOn();
            else
                rig.appleAI->probeAvailability();
            rig.writeAdapterStatus(adapter, {});
            texts << rig.rail.chipLabel() << rig.rail.chipTooltip();
            QCOMPARE(rig.rail.chipLabel().contains(QStringLiteral("on-device model")), onDevice);
        }
        {
            StripRig rig;
            if (onDevice)
                rig.appleOn();
            else
                rig.appleAI->probeAvailability();
            rig.writeAdapters(adapter, trained ? 1 : 0, trained ? 1 : 0);
            // The training folder is there, with or without adapters in it.
            QDir().mkpath(DesignerAdapterStatusService::adaptersDir());
            rig.adapterStatus.refresh();
            rig.strip.syncOnDeviceModel();
            QCOMPARE(rig.strip.adapterBadgeShown(), trained);
            texts << rig.strip.adapterLabel() << rig.strip.adapterTooltip() << rig.adapterStatus.statusLabel();
            if (onDevice)
                QCOMPARE(rig.adapterStatus.statusLabel(),
                         trained ? QStringLiteral("Designer · ACTIVE · on-device model + trained adapter")
                                 : QStringLiteral("Designer · ACTIVE · on-device model"));
        }

        const QList<AppleIntelligenceAvailability> states =
            onDevice ? QList<AppleIntelligenceAvailability>{AppleIntelligenceAvailability::available()}
                     : unavailableStates();
        for (const AppleIntelligenceAvailability &state : states) {
            for (const QString &inUse : {QString(), QStringLiteral("qwen2.5:3b via this machine's Ollama")})
                texts << AppleIntelligenceStatus::forAvailability(state, inUse).text;
        }
        ConnectionDiagramModel::Inputs inputs;
        inputs.appleAIAvailable = onDevice;
        for (const DiagramNode &node : ConnectionDiagramModel::nodesFor(inputs))
            texts << node.label << node.detail.value_or(QString());

        for (const QString &text : std::as_const(texts))
            QVERIFY2(!text.contains(QStringLiteral("Apple"), Qt::CaseInsensitive), qPrintable(text));
    }
};

DZ_TEST(OnDeviceModelNamesTest)

#include "tst_OnDeviceModelNames.moc"
