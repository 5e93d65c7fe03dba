// Transducer nodes with their table of transducer types, and the array nodes below them.
#pragma once

#include <string>

#include "data/ArrType.h"
#include "vehicle/Node.h"

// One transducer type: its name and the rows of the array table its arrays use.
struct CXdType {
    const char* name;
    int32_t nArrays;
    int32_t arrays[5];
};

class CNdXd : public CNode {
    ORU_DECLARE_DYNCREATE(CNdXd)
public:
    static constexpr int kTypes = 12;
    static const CXdType s_types[kTypes];

    CNdXd();
    void Serialize(CArchive& ar) override;
    std::string GetCustomDef() override;
    int SetCustomDef(const std::string& text) override;
    // Only "Id": the offsets of a head come from its array rows.
    void SetOption(const std::string& key, const std::string& value) override;
    bool ChildTypeAllowed(int t) const override { return t == ND_ARR; }

    void SetXdType(const std::string& typeName);
    void SetId(int id);
    void SetupChildArrays();

    int32_t sonarId = 25;
    int32_t xdType = 0;
    int32_t xdSpare = 0;
};

class CNdArr : public CNode {
    ORU_DECLARE_DYNCREATE(CNdArr)
public:
    CNdArr();
    void Serialize(CArchive& ar) override;
    std::string GetCustomDef() override;
    int SetCustomDef(const std::string& text) override;

    // The array's row, or null for an index outside the table.
    const CArrType* Details() const;
    std::string GetDescription() const;

    int32_t sonarId = 1;
    int32_t arrayIndex = 0;
    int32_t xdSpare = 0;
};
