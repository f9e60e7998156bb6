#pragma once

#include <memory>
#include <vector>

#include <Bnd_Box.hxx>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <TopoDS_Shape.hxx>

#include "cam/model/stock.h"

namespace cam {

class IPWEngine;

// Which imported solids are the part, the check geometry and the blank, with
// the stock and the in-process workpiece. Solids are named by their index in
// the document's solid list; the shapes are rebound from the indices by the
// caller. A value type: copies share one in-process workpiece.
class WorkpieceManager {
public:
    WorkpieceManager();
    WorkpieceManager(const WorkpieceManager&);
    WorkpieceManager& operator=(const WorkpieceManager&);
    ~WorkpieceManager();

    // Null shapes are skipped; several kept shapes become a compound. With no
    // blank set, the stock becomes a bounding-box rectangle of the part.
    void setPartShapes(const std::vector<TopoDS_Shape>& shapes, const std::vector<int>& solidIndices,
                       const QList<QString>& names);
    void setPartShape(const TopoDS_Shape& shape, int solidIndex, const QString& name);
    void clearPart();
    // A stock of another method than 3 drops the blank.
    void setStock(const Stock& stock);
    void setBlankSolid(const TopoDS_Shape& shape, int solidIndex);
    void addCheckShape(const TopoDS_Shape& shape, int solidIndex);
    // Removes the first check solid with this index only.
    void removeCheckShape(int solidIndex);
    void clearCheckShapes();
    void setMaterial(const QString& material);
    void setPartOffset(double offset);
    void setName(const QString& name);
    // The stock came from Stock Setup: a part pick keeps it while it holds
    // the part, even where it happens to be the part's exact box.
    void setStockSetUp(bool setUp) { m_stockSetUp = setUp; }
    bool isStockSetUp() const { return m_stockSetUp; }

    const TopoDS_Shape& getPartShape() const { return m_partShape; }
    const std::vector<TopoDS_Shape>& getCheckShapes() const { return m_checkShapes; }
    const std::vector<int>& getPartSolidIndices() const { return m_partSolidIndices; }
    const std::vector<int>& getCheckSolidIndices() const { return m_checkSolidIndices; }
    Stock& getStock() { return m_stock; }
    const Stock& getStock() const { return m_stock; }
    int getPartSolidIndex() const { return m_partSolidIndex; }
    int getBlankSolidIndex() const { return m_blankSolidIndex; }
    double getPartOffset() const { return m_partOffset; }
    QString getMaterial() const { return m_material; }
    QString getPartName() const { return m_partName; }
    QString getName() const { return m_name; }

    // The stock is still the automatic blank: the untouched default block
    // or, as an Auto Rectangle not set up in Stock Setup, the exact box of
    // the current part.
    bool stockFollowsPart() const;
    // The final stock's box holds the part's exact box.
    bool stockEnclosesPart() const;

    bool hasPart() const;
    bool isValid() const;
    bool isPartSolid(int solidIndex) const;
    bool isCheckSolid(int solidIndex) const;

    Bnd_Box getPartBounds() const;
    Bnd_Box getBlankBounds() const;
    // The blank solid, or a box or cylinder built from the stock (a box size
    // of 0 or below becomes 100, 100 or 20); null when it cannot be built.
    TopoDS_Shape getBlankShape() const;
    double getPartTopZ() const;
    double getPartBottomZ() const;
    double getTopZ() const;
    double getBottomZ() const;

    QJsonObject toJson() const;
    // Reads indices, names and (when present) the stock; shapes are the
    // caller's to rebind.
    void fromJson(const QJsonObject& object);

    // Builds the layers between the blank's top and bottom (50 and 0 when the
    // range is empty) at the given step.
    void initializeIPW(double resolution);
    void resetIPW();
    IPWEngine& getIPW();
    // Without an engine, one shared empty engine.
    const IPWEngine& getIPW() const;
    bool hasInitializedIPW() const;

private:
    TopoDS_Shape m_partShape;
    int m_partSolidIndex = -1;
    std::vector<int> m_partSolidIndices;
    QString m_partName;
    Stock m_stock;
    TopoDS_Shape m_blankShape;
    int m_blankSolidIndex = -1;
    std::vector<TopoDS_Shape> m_checkShapes;
    std::vector<int> m_checkSolidIndices;
    double m_partOffset = 0.0;
    bool m_stockSetUp = false;
    QString m_name;
    QString m_material;
    std::shared_ptr<IPWEngine> m_ipw;
};

} // namespace cam
