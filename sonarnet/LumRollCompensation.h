// Roll compensation and saturation marking of digitised pings: small exported strategy classes behind interfaces.
#pragma once

#include <cstdint>
#include <vector>

#if defined(LUMARO_COMMS_BUILD)
// Small strategy objects, each behind an abstract interface, turn sector angles and roll into beam
// indexes and edit a ping record in place. For roll, the angle mapper serves the index strategy,
// which in turn serves the record strategy. For saturation, a point calculator serves the
// detector, which serves the strategy that goes over the intensities. Each link is a raw pointer
// handed to a constructor and never deleted by these classes, so build a chain from the mapper or
// calculator upwards and destroy it in reverse.
#define LUM_CLASS_API __attribute__((visibility("default")))
#else
#define LUM_CLASS_API
#endif

// Records are CLumDMGData: a 44-byte header, then per beam 8 bytes (range u32, intensity u16,
// quality, sector marker). Every index these classes write is checked against the count.

class LUM_CLASS_API IMapSectorHandleAngleToBeamIndex {
public:
    // With no body here and the other virtual pure, this destructor decides where the compiler
    // emits the vtable and type information: in the one source file that defines it.
    virtual ~IMapSectorHandleAngleToBeamIndex();
    virtual int map(double angle) = 0;
};

class LUM_CLASS_API CMapSectorHandleAngleToBeamIndex : public IMapSectorHandleAngleToBeamIndex {
public:
    CMapSectorHandleAngleToBeamIndex(const float* angles, int count);
    ~CMapSectorHandleAngleToBeamIndex() override;
    // Declaring the copy operations suppresses the implicit moves, so std::move on a mapper still
    // copies both angle tables.
    CMapSectorHandleAngleToBeamIndex(const CMapSectorHandleAngleToBeamIndex& o);
    CMapSectorHandleAngleToBeamIndex& operator=(const CMapSectorHandleAngleToBeamIndex& o);
    int map(double angle) override;

private:
    int m_count = 0;
    // Integer division gives the extra beam of an odd count to m_second: 5 beams split into 0..1
    // here and 2..4 there. A position in m_second therefore needs count/2 added to become a beam
    // index.
    std::vector<double> m_first;  // beams 0 .. count/2 - 1
    std::vector<double> m_second; // beams count/2 .. count - 1
};

class LUM_CLASS_API IActiveRollCompensationStrategy {
public:
    virtual ~IActiveRollCompensationStrategy();
    // The sector and roll go in by value, so the beam indexes come back only through first and
    // last.
    virtual void ApplyRollToSectorHandleAndGetBeamIndexes(float start, float end, double roll, int& first,
                                                          int& last) = 0;
};

class LUM_CLASS_API CActiveRollCompensationStrategy : public IActiveRollCompensationStrategy {
public:
    explicit CActiveRollCompensationStrategy(IMapSectorHandleAngleToBeamIndex* mapper) : m_map(mapper) {}
    void ApplyRollToSectorHandleAndGetBeamIndexes(float start, float end, double roll, int& first, int& last) override;

private:
    // Borrowed: the mapper must outlive this object. Its map() is not const, so a const mapper
    // cannot be used here.
    IMapSectorHandleAngleToBeamIndex* m_map;
};

class LUM_CLASS_API IDMGDataRollCompensationStrategy {
public:
    virtual ~IDMGDataRollCompensationStrategy();
    // The record is changed in place. Beam i starts at byte 44 + 8 * i, so a record of 256 beams
    // spans 2092 bytes, and count has to match the buffer really passed.
    virtual int ModifyDmgDataWithRollCompensation(float start, float end, double roll, unsigned char* record,
                                                  int count) = 0;
    virtual int MarkIndexesInDmgDataStructure(int unrolledFirst, int unrolledLast, int rolledFirst, int rolledLast,
                                              unsigned char* record, int count) = 0;
};

class LUM_CLASS_API CDMGDataRollCompensationStrategy : public IDMGDataRollCompensationStrategy {
public:
    explicit CDMGDataRollCompensationStrategy(IActiveRollCompensationStrategy* s) : m_strategy(s) {}
    int ModifyDmgDataWithRollCompensation(float start, float end, double roll, unsigned char* record,
                                          int count) override;
    int MarkIndexesInDmgDataStructure(int unrolledFirst, int unrolledLast, int rolledFirst, int rolledLast,
                                      unsigned char* record, int count) override;
    // Marks the rolled sector's edges; 1 when both edges lie in the beam range.
    int MarkIndexesInDmgithRollCompensation(float start, float end, double roll, unsigned char* record, int count);

private:
    // The rolled pair comes first here, while the marking and index-finding methods take the
    // unrolled pair first. All four are plain ints, so a swapped pair compiles without complaint.
    void FindRolledIndexes(float start, float end, double roll, int& rolledFirst, int& rolledLast, int& unrolledFirst,
                           int& unrolledLast);
    int FindNewDmgDataIndexesForSectorAfterRoll(int unrolledFirst, int unrolledLast, int rolledFirst, int rolledLast,
                                                unsigned char* record, int count);
    void ShiftRolledDataIntoNormativeSector(int first, int last, unsigned char* record, int count);
    void ShiftRolledDataIntoNormativeSectorWithOverRoll(int first, int last, unsigned char* record, int count);

    IActiveRollCompensationStrategy* m_strategy;
};

class LUM_CLASS_API CNonSaturationPointCalculationVariables {
public:
    CNonSaturationPointCalculationVariables() = default;
    // Arguments follow the order of the fields below. They are all numbers that convert into one
    // another, so two in the wrong order can still compile.
    CNonSaturationPointCalculationVariables(double s, uint16_t gw, double step, int code, double perLine, uint16_t sp)
        : sourceLevel(s), gainWord(gw), gainStep(step), gainCode(code), rangePerLine(perLine), spread(sp)
    {}
    double sourceLevel = 0.0;
    uint16_t gainWord = 0;
    double gainStep = 0.0;
    int gainCode = 0;
    double rangePerLine = 0.0;
    uint16_t spread = 0;
};

class LUM_CLASS_API ICalculateNonSaturationPoint {
public:
    virtual ~ICalculateNonSaturationPoint();
    virtual double CalculateNonSaturationPoint(double range) = 0;
};

class LUM_CLASS_API CCalculateNonSaturationPoint : public ICalculateNonSaturationPoint {
public:
    // Keeps its own copy of the variables; changing the caller's object afterwards has no effect
    // on this calculator.
    explicit CCalculateNonSaturationPoint(const CNonSaturationPointCalculationVariables& v) : m_vars(v) {}
    double CalculateNonSaturationPoint(double range) override;

private:
    CNonSaturationPointCalculationVariables m_vars;
};

class LUM_CLASS_API IIntensitySaturationDetector {
public:
    virtual ~IIntensitySaturationDetector();
    // The verdict has its own reference parameter, so the returned int must not be read as the
    // saturation answer.
    virtual int IsSaturated(double range, uint16_t intensity, bool& saturated) = 0;
};

class LUM_CLASS_API CIntensitySaturationDetector : public IIntensitySaturationDetector {
public:
    explicit CIntensitySaturationDetector(ICalculateNonSaturationPoint* calc) : m_calc(calc) {}
    int IsSaturated(double range, uint16_t intensity, bool& saturated) override;

private:
    double CovertIntensityToDbIntensity(uint16_t intensity);
    ICalculateNonSaturationPoint* m_calc;
};

class LUM_CLASS_API IIntensitySaturationIndicationStrategy {
public:
    virtual ~IIntensitySaturationIndicationStrategy();
    virtual int UpdateIntensityData(unsigned char* record, int count) = 0;
};

class LUM_CLASS_API CIntensitySaturationIndicationStrategy : public IIntensitySaturationIndicationStrategy {
public:
    // The largest value a uint16_t holds, so no intensity can lie above it, and a sample that
    // really reads 65535 looks the same as this default.
    static constexpr uint16_t IntensityDefaultValue = 65535;
    explicit CIntensitySaturationIndicationStrategy(IIntensitySaturationDetector* d) : m_detector(d) {}
    int UpdateIntensityData(unsigned char* record, int count) override;

private:
    IIntensitySaturationDetector* m_detector;
};
