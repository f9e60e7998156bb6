#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace cam {

// Cutter type as stored in files. Values outside the named range are kept
// as they are by a plain Tool, so the enumeration is a full 32-bit integer.
enum class ToolType : qint32 {
    EndMill = 0,
    BallMill = 1,
    BullNoseMill = 2,
    FaceMill = 3,
    Drill = 4,
    SpotDrill = 5,
    EngravingTool = 6,
    Tap = 7,
    ThreadMill = 8,
    SlotMill = 9,
    ChamferMill = 10,
};

// The word for a type in the tool manager's list and in tool CSV files;
// empty for values outside 0 to 10.
QString toolTypeText(ToolType type);
// Exact, case-sensitive match of the words above; false when there is none.
bool toolTypeFromText(const QString& text, ToolType* type);

// A cutting tool. Lengths in millimetres, angles in degrees, spindle speed in
// rev/min, feeds in mm/min. Tools are shared by pointer and copied only
// through JSON (copyTool), never by copy construction.
class Tool {
public:
    explicit Tool(ToolType toolType);
    virtual ~Tool();

    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    virtual QJsonObject toJson() const;
    // Overwrites the fields whose keys are present; never fails.
    virtual void fromJson(const QJsonObject& json);

    QString id;
    QString name = QStringLiteral("New Tool");
    qint32 number = 1;
    qint32 lengthOffset = 1;
    qint32 diameterOffset = 1;
    ToolType type;
    double diameter = 10.0;
    double fluteLength = 25.0;
    double overallLength = 50.0;
    double shankDiameter = 10.0;
    qint32 flutes = 2;
    QString material = QStringLiteral("Solid Carbide");
    // Stations {"z", "radius"}; carried unchanged, read by the simulation.
    QJsonArray cuttingProfile;
    double spindleSpeed = 1000.0;
    double feedRate = 500.0;
    double plungeRate = 200.0;
};

class EndMill : public Tool {
public:
    EndMill();
    ~EndMill() override;
};

class BallMill : public Tool {
public:
    BallMill();
    ~BallMill() override;
};

class BullNoseMill : public Tool {
public:
    BullNoseMill();
    ~BullNoseMill() override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& json) override;

    double cornerRadius = 0.0;
};

class FaceMill : public Tool {
public:
    FaceMill();
    ~FaceMill() override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& json) override;

    double bodyDiameter = 42.0;
    double maxCuttingDepth = 5.0;
    double arborHoleDiameter = 22.0;
    double leadAngle = 45.0;
};

class Drill : public Tool {
public:
    Drill();
    ~Drill() override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& json) override;

    double tipAngle = 118.0;
};

// A drill for every consumer that asks for a drill by class.
class SpotDrill : public Drill {
public:
    SpotDrill();
    ~SpotDrill() override;
};

class EngravingTool : public Tool {
public:
    EngravingTool();
    ~EngravingTool() override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& json) override;

    double includedAngle = 60.0;
    double tipDiameter = 0.2;
};

class Tap : public Tool {
public:
    Tap();
    ~Tap() override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& json) override;

    double pitch = 1.5;
    QString threadSize = QStringLiteral("M10");
};

class ThreadMill : public Tool {
public:
    ThreadMill();
    ~ThreadMill() override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& json) override;

    double pitch = 1.0;
    qint32 numberOfTeeth = 1;
    double cuttingLength = 10.0;
    // 60 for metric, UN and NPT; 55 for Whitworth, BSW and BSPT.
    double profileAngle = 60.0;
    bool isTapered = false;
    // Angle to the axis of a 1:16 taper.
    double taperAngle = 1.7899;
    QString threadSize;
};

class SlotMill : public Tool {
public:
    SlotMill();
    ~SlotMill() override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& json) override;

    double cutterWidth = 4.0;
    double neckDiameter = 8.0;
    double neckLength = 15.0;
};

class ChamferMill : public Tool {
public:
    ChamferMill();
    ~ChamferMill() override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& json) override;

    double includedAngle = 90.0;
    double tipDiameter = 0.0;
};

// A new tool of the class of `type` (a plain Tool outside 0 to 10).
std::shared_ptr<Tool> createTool(ToolType type);
// A tool of the type under "type" (0 when not a whole number), read from
// the whole object.
std::shared_ptr<Tool> toolFromJson(const QJsonObject& json);
// A separate tool of the same class with every field, the id included.
std::shared_ptr<Tool> copyTool(const Tool& source);
// True when the two tools cut the same shape: equal in every stored field
// but identity, numbering, material, thread size and speeds.
bool sameCuttingGeometry(const Tool& a, const Tool& b);
// True when the two tools are copies of one cutter that neither has edited:
// equal in every stored field but identity and numbering.
bool sameToolSettings(const Tool& a, const Tool& b);

} // namespace cam
