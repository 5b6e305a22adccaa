// project.h - the network records and the whole state of one project.
//
// One Project holds everything: the network tables, options, time
// parameters, unit factors, current results, state flags, file handles and
// the private state of each engine. The exported functions act on the
// calling thread's current project, returned by theProject(): the
// process-wide instance unless the thread selected a project of its own
// (toolkit/projects.cpp). Internal routines take the project by reference.
//
// Conventions kept throughout:
//  - Tables are std::vectors used 1-based: entry 0 is never a real item,
//    except in `patterns` (entry 0 is the constant pattern) and `curves`.
//  - Nodes are numbered junctions first (1 .. junctionCount), then
//    reservoirs and tanks; the storage record of node i > junctionCount is
//    tanks[i - junctionCount].
//  - Internal units: ft, cfs, ft3, s; user value = internal x unitFactors[q].
//  - A real that the input left unset holds exactly kMissing (-1e10).
//  - Singly linked lists whose order matters (demand categories, rule
//    actions, parse-list values) are std::forward_list, so push_front keeps
//    the "new entries at the head" order that the numerical results and the
//    report depend on.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <forward_list>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <string>
#include <vector>

#include "queltah.h"

namespace queltah {

constexpr double kMissing = -1.0e10;  // a real value the input left unset
// A node without map coordinates (any real is a valid coordinate).
constexpr double kNoCoordinate = std::numeric_limits<double>::quiet_NaN();
constexpr int kIdSize = 32;           // ID field: 31 characters + terminator
constexpr int kMaxIdLength = 31;
constexpr int kFileNameSize = 260;    // file name field: 259 characters + 0
constexpr int kMaxFileNameLength = 259;
constexpr int kMessageSize = 80;      // messageBuffer
constexpr int kTitleSize = 80;
constexpr int kLineSize = 255;        // input line: 254 characters + 0
constexpr int kMaxTokens = 40;
constexpr int kQuantityCount = 21;    // entries of unitFactors / reportFields
constexpr int kHashSize = 1999;       // buckets of an ID index
constexpr int kVersion = TK_VERSION;

// ---------------------------------------------------------------- codes

enum LinkType : uint8_t { CV = 0, PIPE, PUMP, PRV, PSV, PBV, FCV, TCV, GPV };

enum StatusCode : uint8_t {
  XHEAD = 0,   // pump closed: cannot deliver head
  TEMPCLOSED,  // closed by the solver
  CLOSED,
  OPEN,
  ACTIVE,      // valve regulating
  XFLOW,       // pump beyond its curve
  XFCV,        // FCV cannot meet its setting
  XPRESSURE,   // PRV/PSV cannot meet its setting
  FILLING,
  EMPTYING
};

enum FlowUnits : uint8_t { CFS = 0, GPM, MGD, IMGD, AFD, LPS, LPM, MLD, CMH, CMD };
enum PressureUnits : uint8_t { PSI = 0, KPA, METERS };
enum UnitSystem : uint8_t { US = 0, SI };
enum HeadlossFormula : uint8_t { HW = 0, DW, CM };
enum QualityType : uint8_t { QUAL_NONE = 0, QUAL_CHEM, QUAL_AGE, QUAL_TRACE };
enum HydFileMode : uint8_t { HYD_USE = 0, HYD_SAVE, HYD_SCRATCH };
enum StatisticType : uint8_t { STAT_NONE = 0, STAT_AVERAGE, STAT_MINIMUM, STAT_MAXIMUM, STAT_RANGE };
enum SourceType : uint8_t { CONCEN = 0, MASS, SETPOINT, FLOWPACED };
enum MixModel : uint8_t { MIX_MIXED = 0, MIX_2COMP, MIX_FIFO, MIX_LIFO };
enum ControlType : uint8_t { LOWLEVEL = 0, HILEVEL, TIMER, TIMEOFDAY };
enum PumpCurveType : int32_t { CONST_HP = 0, POWER_FUNC, CUSTOM, NOCURVE };
enum ReportMode : uint8_t { REPORT_NONE = 0, REPORT_ALL, REPORT_SOME };
// DEMAND MODEL: the full demand at any pressure, or the demand the pressure
// allows.
enum DemandModel : uint8_t { DEMAND_DDA = 0, DEMAND_PDA };

// Index into unitFactors and reportFields.
enum Quantity : int {
  ELEVATION = 0, DEMAND, HEAD, PRESSURE, QUALITY, LENGTH, DIAMETER, FLOW,
  VELOCITY, HEADLOSS, LINKQUALITY, STATUS, SETTING, REACTRATE, FRICTION,
  POWER, TIME, VOLUME
};

// ---------------------------------------------------------------- records

struct DemandEntry {
  double baseDemand = 0.0;  // cfs
  int32_t pattern = 0;      // 0 until the default pattern is applied
};

struct SourceRecord {
  double strength = 0.0;  // as given
  int32_t pattern = 0;
  double massRate = 0.0;  // kept by the quality engine
  uint8_t type = CONCEN;
};

// An owning pointer that copies what it points to, so that a record
// holding one copies whole (a project copied for another run shares no
// record with its original).
template <class T>
struct CopiedPtr : std::unique_ptr<T> {
  using std::unique_ptr<T>::unique_ptr;
  using std::unique_ptr<T>::operator=;
  CopiedPtr() = default;
  CopiedPtr(std::unique_ptr<T>&& owned) noexcept : std::unique_ptr<T>(std::move(owned)) {}
  CopiedPtr(const CopiedPtr& other)
      : std::unique_ptr<T>(other ? std::make_unique<T>(*other) : std::unique_ptr<T>()) {}
  CopiedPtr(CopiedPtr&&) noexcept = default;
  CopiedPtr& operator=(const CopiedPtr& other) {
    if (this != &other)
      static_cast<std::unique_ptr<T>&>(*this) = other ? std::make_unique<T>(*other) : std::unique_ptr<T>();
    return *this;
  }
  CopiedPtr& operator=(CopiedPtr&&) noexcept = default;
};

struct NodeRecord {
  char id[kIdSize] = {};
  double elevation = 0.0;
  // Demand categories, newest at the head: the LAST element (the first
  // category read) is the node's base demand seen by the toolkit.
  std::forward_list<DemandEntry> demands;
  CopiedPtr<SourceRecord> source;
  double initQuality = 0.0;
  double emitterCoeff = 0.0;  // internal form; 0 = no emitter
  uint8_t reportFlag = 0;
  // Map position from [COORDINATES], in the file's own units; NaN when none.
  double x = kNoCoordinate, y = kNoCoordinate;
};

// One intermediate point of a link's drawn path ([VERTICES]).
struct Vertex {
  double x = 0.0, y = 0.0;
};

struct LinkRecord {
  char id[kIdSize] = {};
  int32_t fromNode = 0;
  int32_t toNode = 0;
  double diameter = 0.0;   // ft; for a pump, the index of its PumpRecord
  double length = 0.0;     // ft
  double roughness = 0.0;  // pipe: roughness; valve: initial setting;
                           // GPV: curve index; pump: initial speed
  double minorLoss = 0.0;  // 0.02517 K / d^4; constant-power pump: power
  double bulkCoeff = 0.0;  // 1/s
  double wallCoeff = 0.0;
  double resistance = 0.0;
  uint8_t type = PIPE;
  uint8_t initStatus = OPEN;
  uint8_t reportFlag = 0;
  std::vector<Vertex> vertices;  // from the start node to the end node
};

// One record per reservoir or tank (area 0 marks a reservoir).
struct TankRecord {
  int32_t node = 0;
  double area = 0.0;
  double minHead = 0.0, maxHead = 0.0, initHead = 0.0;
  double minVolume = 0.0, maxVolume = 0.0, initVolume = 0.0;
  double bulkCoeff = 0.0;
  double volume = 0.0;
  double quality = 0.0;
  int32_t pattern = 0;
  int32_t volumeCurve = 0;
  uint8_t mixModel = MIX_MIXED;
  double mixZoneVolume = 0.0;  // a fraction of maxVolume until conversion
};

struct PumpRecord {
  int32_t link = 0;
  int32_t curveType = NOCURVE;
  double designFlow = 0.0;
  double maxFlow = 0.0;
  double shutoffHead = 0.0;
  double designHead = 0.0;  // constant term of the head curve, sign reversed
  double curveCoeff = 0.0;
  double curveExponent = 0.0;
  int32_t headCurve = 0;
  int32_t efficCurve = 0;
  int32_t speedPattern = 0;
  int32_t pricePattern = 0;
  double energyPrice = 0.0;
  // hours in use, efficiency x hours, kW per flow x hours, kWh, peak kW, cost
  std::array<double, 6> energyStats = {};
};

struct ControlRecord {
  int32_t link = 0;  // 0 = disabled
  int32_t node = 0;  // 0 for time controls
  int32_t time = 0;  // s
  double grade = 0.0;
  double setting = kMissing;
  uint8_t status = ACTIVE;
  uint8_t type = LOWLEVEL;
};

struct PatternRecord {
  char id[kIdSize] = {};
  int32_t length = 0;
  std::vector<double> factors;
};

struct CurveRecord {
  char id[kIdSize] = {};
  int32_t type = -1;
  int32_t pointCount = 0;
  std::vector<double> x;
  std::vector<double> y;
};

struct ReportFieldRecord {
  char name[kIdSize] = {};
  char units[kIdSize] = {};
  uint8_t enabled = 0;
  int32_t precision = 2;
  double belowLimit = 1.0e20;
  double aboveLimit = -1.0e20;
};

// Pattern or curve collected while reading, before the tables are built.
// Values are pushed at the head, so they stand in reverse order of reading.
struct ParseListEntry {
  int32_t index = 0;
  char id[kIdSize] = {};
  std::forward_list<double> values;   // multipliers, or curve x values
  std::forward_list<double> yValues;  // curve y values
};

// The entries newest first, with an index from ID to entry so that the
// reader finds a pattern or curve in constant time however many there are.
// IDs are unique in a list; were one added again, the index would name the
// newest entry, the first a scan of the list meets.
struct ParseList {
  std::forward_list<ParseListEntry> entries;
  std::unordered_map<std::string_view, ParseListEntry*> byId;  // keys: the entries' id fields

  void push_front(ParseListEntry entry) {
    entries.push_front(std::move(entry));
    byId.insert_or_assign(std::string_view(entries.front().id), &entries.front());
  }
  ParseListEntry* find(const char* id) const {
    auto it = byId.find(std::string_view(id));
    return it == byId.end() ? nullptr : it->second;
  }
  bool empty() const { return entries.empty(); }
  void swap(ParseList& other) {
    entries.swap(other.entries);
    byId.swap(other.byId);
  }
  auto begin() { return entries.begin(); }
  auto end() { return entries.end(); }
  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }
};

// ---------------------------------------------------------------- ID index

// Hash table of 1999 buckets chosen by the ID checksum. Each bucket maps
// its keys, which point at the id fields of the indexed records, to their
// table indices; a bucket is itself hashed so that a lookup stays cheap when
// a network has far more IDs than buckets. A key inserted again replaces the
// earlier entry, as a newest-first chain would shadow it.
//
// A bucket is an open-addressing table of slots, linear probing, a power of
// two in size and at most 70% full, allocated at its first key: a lookup
// reads one slot run and the key it finds, where a node-based map would
// also chase its bucket array and a node, which at a million IDs are
// misses of the processor cache each.
struct IdSlot {
  const char* key = nullptr;  // nullptr: free
  uint32_t hash = 0;          // the key's bucket-internal hash
  int32_t value = 0;
};
struct IdBucket {
  std::vector<IdSlot> slots;
  uint32_t used = 0;
};
struct IdIndex {
  std::vector<IdBucket> buckets;
  bool exists() const { return !buckets.empty(); }
};

// ---------------------------------------------------------------- rules

enum RuleObject : int { R_NODE = 6, R_LINK = 7, R_SYSTEM = 8 };
enum RuleAttribute : int {
  R_DEMAND = 0, R_HEAD, R_GRADE, R_LEVEL, R_PRESSURE, R_FLOW, R_STATUS,
  R_SETTING, R_POWER, R_TIME, R_CLOCKTIME, R_FILLTIME, R_DRAINTIME
};
enum RuleRelation : int { R_EQ = 0, R_NE, R_LE, R_GE, R_LT, R_GT };
enum RuleLogic : int { R_AND = 2, R_OR = 3 };  // IF counts as AND
enum RuleStatus : int { R_NOSTATUS = 0, R_IS_OPEN, R_IS_CLOSED, R_IS_ACTIVE };
enum RuleClause : int { AfterPriority = 0, AfterRule, Premises, ThenActions, ElseActions, Failed };

struct PremiseRecord {
  int logic = R_AND;
  int object = R_SYSTEM;
  int index = 0;
  int attribute = 0;
  int relation = 0;
  int status = R_NOSTATUS;
  double value = kMissing;  // user units; times in seconds
};

struct ActionRecord {
  int link = 0;
  int status = -1;          // 1 OPEN, 2 CLOSED, 3 ACTIVE, -1 a setting
  double setting = kMissing;
};

struct RuleRecord {
  char id[kIdSize] = {};
  double priority = 0.0;
  std::vector<PremiseRecord> premises;          // in the order written
  std::forward_list<ActionRecord> thenActions;  // newest first
  std::forward_list<ActionRecord> elseActions;  // newest first
};

// ---------------------------------------------------------------- engines

// One entry of a node's adjacency list. In the kept lists (after the
// ordering) `node` is the neighbour and `slot` the link index; every list
// holds one entry per incident link, in descending link order.
struct AdjacencyEntry {
  int32_t node = 0;
  int32_t slot = 0;
};

// State of the hydraulic engine, alive between its open and close.
//
// Factor layout (compressed columns over the junction rows): column p of
// the strictly lower factor holds entries columnStart[p] ..
// columnStart[p+1]-1; entry e lies in row entryRow[e] (> p, ascending within
// the column) and its value in matrixOffDiagonal[entrySlot[e]]. The same slot
// holds the matrix entry before factorisation and the factor entry after.
// The large-network solver (hydraulics/large_*.cpp): its supernodal
// factor and thread schedule.
struct LargeFactor;

// What the automatic choice of solver weighs: the shapes of both factors
// and the predicted seconds per factorisation and solve of each.
struct PathCosts {
  double literalEntries = 0, literalFlops = 0;
  double largeEntries = 0, largeFlops = 0, largeUpdates = 0, largeBlocks = 0;
  double largeScalarEntries = 0, largeScalarFlops = 0;  // of its column-by-column subtrees
  double literal = 0, large = 0;
  // The literal cost the large factor's own shape would have (its entries
  // and multiply-adds at the literal rates), set once the large one is built.
  double literalEstimate = 0;
  // The literal ordering was given up (or not run, the large path predicted
  // far faster than literalEstimate): literalEntries, literalFlops and
  // literal are its count until then.
  bool literalPartial = false;
  // The run's outlook: the trials it is expected to take, the junctions of
  // the meshed core, the predicted seconds to build the large factor,
  // whether the network is tree-like (a small share of it in the core) and
  // whether the literal layout is made first (tree-like, a small core).
  double trials = 0, build = 0;
  int32_t core = 0;
  bool treeLike = false, literalFirst = false;
  // The large shape is the one the literal order would give it (predicted,
  // the large factor not built).
  bool largeFromLiteral = false;
};

// A factor layout set aside (HydraulicEngine::spare): the fields of the
// engine that differ between the literal solver and the large path.
struct FactorLayout {
  std::vector<int32_t> nodeOrder, nodePosition, columnStart, entryRow, entrySlot;
  int32_t offDiagonalCount = 0;
  std::shared_ptr<LargeFactor> large;
  bool built = false;
};

struct HydraulicEngine {
  // topology (sparse structure)
  std::vector<std::vector<AdjacencyEntry>> adjacency;  // kept lists, 1..N
  std::vector<int32_t> nodeOrder;     // row p holds node nodeOrder[p]
  std::vector<int32_t> nodePosition;  // row of node n
  std::vector<int32_t> linkSlot;      // off-diagonal slot of link k
  // Each link's end nodes and type, which stay as they are while the
  // structure exists, packed for the trials' link loops (L + 1).
  struct LinkEnds {
    int32_t from = 0, to = 0;
    uint8_t type = 0;
  };
  std::vector<LinkEnds> linkEnds;
  int32_t offDiagonalCount = 0;
  std::vector<int32_t> columnStart;   // J + 2
  std::vector<int32_t> entryRow;      // offDiagonalCount + 2
  std::vector<int32_t> entrySlot;     // offDiagonalCount + 2
  // Set instead of the factor layout above when the large-network path is
  // in use: the slots then hold the links only (no fill-in).
  std::shared_ptr<LargeFactor> large;  // owned by this engine alone
  // The other path's layout, swapped in by switchFactorLayout: on the large
  // path, the literal one once an instant had to be solved again with it.
  FactorLayout spare;
  int64_t literalRetries = 0;  // instants of this run so solved again
  // The predicted cost per trial of either path (hydraulics/path_choice.cpp),
  // set when the path was chosen automatically.
  PathCosts pathCosts;

  // linear system and link coefficients
  std::vector<double> matrixDiagonal;     // N + 1
  std::vector<double> matrixOffDiagonal;  // offDiagonalCount + 1
  std::vector<double> matrixRhs;          // N + 1
  std::vector<double> emitterFlow;        // N + 1
  std::vector<double> inverseGradient;    // L + 1 (P)
  std::vector<double> flowCorrection;     // L + 1 (Y)
  std::vector<double> flowImbalance;      // max(N, L) + 1, scratch
  // Scratch of the link loop under Darcy-Weisbach, L + 1 each: the open
  // pipes, and for each its w (pi/4 x Reynolds number) and the argument of
  // its turbulent friction factor's logarithm.
  std::vector<int32_t> pipeBatch;
  std::vector<double> pipeBatchW, pipeBatchS;
  // The junctions with an emitter, in ascending order, while an instant is
  // solved (emitterListKnown); the trials' loops visit these alone.
  std::vector<int32_t> emitterJunctions;
  bool emitterListKnown = false;

  // pressure-driven demand, N + 1 each while an instant is solved under it:
  // each junction of positive demand holds an outflow element to a fixed
  // head at its elevation plus the minimum pressure, whose head loss is
  // (required - minimum pressure) (d / demand)^exponent, linearised at its
  // flow d in each trial as a link is: dq = Y - P (H - that head).
  bool pressureDriven = false;          // the instant is solved under PDA
  bool headsKnown = false;              // the junction heads come from a solution
  std::vector<double> requiredDemand;   // the full demand of the instant
  std::vector<double> demandFlow;       // the delivered demand, d
  std::vector<double> demandGradient;   // P of the element (0 while held)
  std::vector<double> demandCorrection; // Y of the element
  // 1 while the element follows its curve; 0 while it is held at the full
  // demand, which it leaves when a trial finds the pressure below the
  // required one.
  std::vector<uint8_t> demandActive;
  double trialDemandError = 0.0;        // sum |d - demand of the new head| / sum of full demands

  // time stepping
  std::vector<uint8_t> oldStatus;  // L + storage nodes + 1, last reported
  double relaxationFactor = 1.0;
  // Of the last trial: the largest link head-loss error and flow change
  // (measured only while HEADERROR or FLOWCHANGE asks for them), and whether
  // it missed a criterion other than the relative flow change.
  double trialHeadError = 0.0;
  double trialFlowChange = 0.0;
  bool criteriaMissed = false;
  int32_t haltFlag = 0;
  double systemDemand = 0.0;
  // trials of the last instant and of the whole run so far (for hosts and
  // benchmarks; the engine does not read them)
  int32_t lastTrials = 0;
  int64_t runTrials = 0;
};

// One parcel of water in a link or a non-mixing tank. Packed to 4 bytes,
// 20 bytes each: segments are the bulk of the engine's memory.
#pragma pack(push, 4)
struct SegmentRecord {
  double volume = 0.0;  // ft3
  double conc = 0.0;    // internal quality units
  // Water-age steps already added to conc (see AgeLog); a link segment's
  // age is conc plus the steps recorded after this one.
  int32_t agedSteps = 0;
};
#pragma pack(pop)
static_assert(sizeof(SegmentRecord) == 20, "segments are packed");

// The segments of one slot, oldest to newest. Its two end segments, which
// every quality step reads, sit in the slot's record itself, so that a pass
// over the slots reads one dense array; the segments between them, in order
// from the front, sit in a list of blocks of the engine's SegmentArena,
// touched only when a segment joins or leaves. The oldest parcel of a link
// (the next to leave; the bottom of a LIFO tank) is the front and the newest
// (a LIFO tank's top) the back, or the other way round when `reversed` is
// set: a link whose flow turns round swaps the meaning of its ends, the
// parcel that entered last leaving first.
struct alignas(64) SegmentRing {
  SegmentRecord front;     // the only segment when there is one
  SegmentRecord back;      // when there are two or more
  uint32_t count = 0;      // segments, the ends included
  uint32_t headBlock = 0;  // block of the inner segment next to the front (0: none)
  uint32_t tailBlock = 0;  // block of the inner segment next to the back
  uint8_t headAt = 0;      // place of that segment in its block
  uint8_t tailEnd = 0;     // one past the place of the one next to the back
  // Places of the head and the tail block, as their links say: a segment
  // joins or leaves without reading a block's links unless it crosses into
  // another block.
  uint8_t headPlaces = 0;
  uint8_t tailPlaces = 0;
  bool reversed = false;
};
static_assert(sizeof(SegmentRing) == 64, "one slot record per cache line");

// Places of the inner segments of every slot: pages of kArenaPagePlaces
// places, cut into blocks of 4 to kArenaChunkPlaces places that never cross
// a page. A block's first place holds its links (SegmentBlockLinks), the
// others segments. A slot takes blocks sized to its inner count (small
// slots small blocks, long ones the largest), so that the places a slot
// holds and does not fill stay a fraction of its segments; blocks that are
// emptied go back to the free list of their size and pages are kept, so
// memory stays at the high-water mark of the places in use.
constexpr uint32_t kArenaChunkPlaces = 64;
constexpr uint32_t kArenaPageShift = 12;
constexpr uint32_t kArenaPagePlaces = uint32_t{1} << kArenaPageShift;
constexpr int kArenaMinClass = 2;  // blocks of 2^2 .. 2^6 places
constexpr int kArenaMaxClass = 6;
struct SegmentBlockLinks {
  uint32_t prev = 0;  // the block nearer the front, 0 for none
  uint32_t next = 0;  // the block nearer the back (or the next free one)
  uint32_t places = 0;
};
struct SegmentArena {
  std::vector<std::unique_ptr<SegmentRecord[]>> pages;
  uint32_t fresh = kArenaChunkPlaces;  // first place never handed out (the first chunk stays unused: 0 is "none")
  uint32_t freeBlocks[kArenaMaxClass - kArenaMinClass + 1] = {};  // free lists by size
};

// Water age added to link segments on demand rather than to every segment
// in every quality step. Each step's increment is logged; a segment brought
// up to date adds the increments it missed, one by one, or in one exact sum
// while its value stays within one binary order of magnitude: there every
// rounded addition moves it by the same multiple of its unit in the last
// place, whatever the value, so the sum of those multiples (kept per order
// of magnitude, per step) gives the very bits of the additions one by one.
struct AgeBinade {
  bool active = false;
  bool exact = true;              // no increment ever fell halfway between two places
  std::vector<uint64_t> prefix;   // steps + 1 running sums of the rounded increments
};

struct AgeLog {
  bool lazy = false;              // water age, added on demand
  int32_t steps = 0;              // steps recorded since the log last started
  std::vector<double> hours;      // increment of each step, hours
  std::vector<double> sums;       // steps + 1 running sums of the increments
  mutable std::vector<AgeBinade> binades;  // kMinAgeBinade .. kMaxAgeBinade, made on first use
};

// A link as the transport step sees it over one hydraulic period: the
// nodes its water leaves and enters by the current flow direction, and the
// magnitude of its flow. Packed so that a pass over the links reads one
// small array instead of the link records.
struct TransportLink {
  int32_t downstream = 0;
  int32_t upstream = 0;
  double flow = 0.0;  // |linkFlow|, cfs
};

// State of the water-quality engine, alive between its open and close. The
// segment rings are the engine's own (src/quality); the fields
// here are also read by the output file.
struct QualityEngine {
  int32_t qualTime = 0;
  // Segments per slot: links 1..L, then storage node i at slot L + i.
  std::vector<SegmentRing> segments;  // L + T + 1
  SegmentArena arena;                 // their inner segments
  size_t liveSegments = 0;            // in every slot
  size_t segmentsAdded = 0;           // since the run began (for benchmarks)
  size_t segmentPlaces = 0;           // places of the blocks the slots hold
  // Places the slots may hold together; a block that would take them past
  // it fails as an allocation without memory does.
  size_t placeLimit = SIZE_MAX;
  std::vector<char> flowDirection;           // L + T + 1, '+' or '-'
  bool lastPeriodRead = false;  // the record followed by a time step of 0
  bool replayEnded = false;     // the end was reached and the epilog written
  std::vector<double> linkReactionRate;  // L + 1, rate over the last step
  std::vector<double> linkWallRate;      // L + 1
  std::vector<double> nodeScratch;       // max(N, L) + 1
  std::vector<double> volumeIn;          // N + 1
  std::vector<double> massIn;            // N + 1
  double massReactedBulk = 0.0;
  double massReactedWall = 0.0;
  double massReactedTank = 0.0;
  double massFromSources = 0.0;
  double schmidtNumber = 0.0;
  double bulkRateFactor = 1.0;
  double tankRateFactor = 1.0;
  bool qualityOutOfMemory = false;
  // Transport work state, rebuilt by each transport call.
  std::vector<TransportLink> transportLinks;  // L + 1
  std::vector<int32_t> reactingLinks;         // links of nonzero length
  std::vector<int32_t> stillLinks;            // links of length 0, which never age
  std::vector<unsigned char> recordBytes;     // one block of a hydraulics-file record
  AgeLog ageLog;
};

// One input error of the last open, for hosts: the report's message line
// and where in the input file the error is.
struct InputErrorRecord {
  int code = 0;
  int line = 0;          // 1-based line number in the input file; 0: no one line
  std::string section;   // the section's header word ("JUNCTIONS"), "" when none
  std::string text;      // that line as read, without its line end
  std::string message;   // the message line of the report (GBK)
};

// State of the input reader during one pass.
struct ReaderState {
  char line[kLineSize] = {};       // the line as read
  char lineCopy[kLineSize] = {};   // the tokenized copy
  char tokenLine[kLineSize] = {};  // first pass: a quoted first word, tokenized
  std::array<char*, kMaxTokens> tokens = {};
  int tokenCount = 0;
  std::vector<double> workArray;   // 40 numbers of one line (second pass)
  int section = -1;
  int errorCount = 0;
  int titleLineCount = 0;
  ParseListEntry* lastPatternEntry = nullptr;
  ParseListEntry* lastCurveEntry = nullptr;
  // The last MINIMUM or REQUIRED PRESSURE line, reported when the two
  // pressures read do not rise from the minimum to the required one.
  char pressureLine[kLineSize] = {};
  int pressureLineNumber = 0;
  int lineNumber = 0;  // of the line read last, from 1 (second pass)
  char emptyToken[1] = {};  // tokens[0] when a message must name nothing
};

// State of the report line writer.
struct ReportState {
  int32_t pageNumber = 0;
  int32_t lineNumber = 0;
  bool reportWriteError = false;
  char dateStamp[32] = {};  // "Www Mmm dd hh:mm:ss yyyy\n"
};

// State of the host's edits of the network (toolkit/edit.cpp), cleared
// when a project is opened.
struct EditState {
  // The rule table no longer matches the input file's [RULES] section: a
  // save writes the rules from the table instead of copying them.
  bool rulesEdited = false;
  // Links with an end at a reservoir or tank, which a new junction
  // renumbers; rebuilt after a deletion, when storageLinksKnown is false.
  bool storageLinksKnown = false;
  std::vector<int32_t> storageLinks;
};

// ---------------------------------------------------------------- engine files

// The binary files the engines write and read in the middle of their steps:
// a hydraulic step saves its instant to the hydraulics file, a quality step
// reads the next period back and hands each reporting period to the output
// file. The files layer lies above the engines, so it hands them its
// routines here whenever it opens one of those files; the engines call them
// through engine_files.h.
struct Project;
using LinkQuality = double (*)(const Project& pr, int link);
struct EngineFiles {
  int (*saveHydState)(Project& pr, int time) = nullptr;   // 0, 101, 308
  int (*saveHydStep)(Project& pr, int tstep) = nullptr;   // 0, 308
  int (*readHydState)(Project& pr, int* time) = nullptr;  // 1 read in full / 0
  int (*readHydStep)(Project& pr, int* tstep) = nullptr;  // 1 / 0
  int (*saveOutputPeriod)(Project& pr, LinkQuality linkQuality) = nullptr;  // 0, 101, 308
  int (*writeFinalOutput)(Project& pr) = nullptr;         // 0, 101, 308
};

// ---------------------------------------------------------------- defaults

// The options and time parameters an input sets, each at its default: an
// open starts from these by one assignment (setDefaults), so a new project
// and a reopened one begin alike.
struct NetworkOptions {
  uint8_t flowUnits = GPM;
  uint8_t pressureUnits = PSI;
  uint8_t unitSystem = US;
  uint8_t headlossFormula = HW;
  uint8_t hydFileMode = HYD_SCRATCH;
  char hydFileName[kFileNameSize] = {};
  uint8_t qualityType = QUAL_NONE;
  int32_t traceNode = 0;
  char chemName[kIdSize] = "Chemical";
  char chemUnits[kIdSize] = "mg/L";
  int32_t trials = 200;
  double accuracy = 0.001;
  double headTolerance = 0.0005;
  double flowTolerance = 0.0001;
  double relFlowTolerance = 1.0e-7;
  int32_t checkFrequency = 2;
  int32_t maxCheck = 10;
  double dampLimit = 0.0;
  int32_t extraTrials = -1;
  double demandMultiplier = 1.0;
  double emitterExpInverse = 2.0;
  // Pressure-driven demand: a junction delivers its demand in full at the
  // required pressure and above, none at the minimum and below, and between
  // them the demand times ((p - min) / (required - min)) ^ (1 / exponent).
  // The pressures are in the file's pressure units until conversion, then
  // heads above the elevation (ft).
  uint8_t demandModel = DEMAND_DDA;
  double minPressure = 0.0;
  double requiredPressure = 0.1;
  double pressureExponent = 0.5;
  // Extra convergence criteria, 0 when off: the largest head-loss error of
  // a link (HEADERROR, ft once converted) and the largest flow change of a
  // trial (FLOWCHANGE, cfs once converted).
  double headErrorLimit = 0.0;
  double flowChangeLimit = 0.0;
  double viscosity = kMissing;
  double diffusivity = kMissing;
  double specificGravity = 1.0;
  double qualityTolerance = kMissing;
  char defaultPatternId[kIdSize] = "1";
  int32_t defaultPattern = 0;
  double bulkOrder = 1.0, wallOrder = 1.0, tankOrder = 1.0;
  double globalBulkCoeff = 0.0, globalWallCoeff = 0.0;
  double limitingConc = 0.0;
  double roughnessCorrelation = 0.0;
  double globalEfficiency = 75.0;
  double globalPrice = 0.0;
  int32_t globalPricePattern = 0;
  double demandCharge = 0.0;
  double peakEnergyDemand = 0.0;
  char mapFileName[kFileNameSize] = {};
  char title[3][kTitleSize] = {};

  // time parameters (s)
  int32_t duration = 0, hydStep = 3600, qualStep = 0, patternStep = 3600;
  int32_t patternStart = 0, reportStep = 3600, reportStart = 0, ruleStep = 0;
  int32_t startClockTime = 0;
  uint8_t statisticType = STAT_NONE;

  char statsScratchName[kFileNameSize] = {};
  char scratchDirectory[kFileNameSize] = {};
  int32_t warningCode = 0;  // of the last open or run
};

// The heading, switch, precision and limits of each reported quantity at
// their defaults; the units are left empty (they follow the flow units).
std::array<ReportFieldRecord, kQuantityCount> defaultReportFields();

// The report's switches and fields at their defaults: an open and
// TKresetreport start from these by assignment (setReportDefaults), which
// keeps the fields' units.
struct ReportOptions {
  uint8_t statusReportLevel = 0;
  uint8_t summaryFlag = 1;
  uint8_t energyReportFlag = 0;
  uint8_t messagesToReport = 1;
  uint8_t nodeReportMode = REPORT_NONE;
  uint8_t linkReportMode = REPORT_NONE;
  int32_t pageSize = 0;
  char reportFileName2[kFileNameSize] = {};
  std::array<ReportFieldRecord, kQuantityCount> reportFields = defaultReportFields();
};

// ---------------------------------------------------------------- project

struct Project : NetworkOptions, ReportOptions {
  // ---- tables (1-based)
  std::vector<NodeRecord> nodes;
  std::vector<LinkRecord> links;
  std::vector<TankRecord> tanks;
  std::vector<PumpRecord> pumps;
  std::vector<int32_t> valves;  // link index of each valve
  std::vector<ControlRecord> controls;
  std::vector<PatternRecord> patterns;  // 0 .. patternCount
  std::vector<CurveRecord> curves;      // 0 .. curveCount
  std::vector<RuleRecord> rules;        // 1 .. ruleCount

  IdIndex nodeIndex;
  IdIndex linkIndex;

  ParseList patternParseList;
  ParseList curveParseList;

  // ---- counts and capacities
  int32_t nodeCount = 0, junctionCount = 0, tankCount = 0;
  int32_t linkCount = 0, pipeCount = 0, pumpCount = 0, valveCount = 0;
  int32_t controlCount = 0, ruleCount = 0, patternCount = 0, curveCount = 0;
  int32_t reportPeriodCount = 0;
  int32_t maxJunctions = 0, maxTanks = 0, maxPipes = 0, maxPumps = 0;
  int32_t maxValves = 0, maxControls = 0, maxRules = 0, maxPatterns = 0;
  int32_t maxCurves = 0, maxNodes = 0, maxLinks = 0;

  // ---- current results (1-based)
  std::vector<double> nodeDemand;
  std::vector<double> nodeHead;
  std::vector<double> nodeQuality;
  std::vector<double> linkFlow;
  std::vector<double> linkSetting;
  std::vector<uint8_t> linkStatus;
  // Full demand less delivered demand of each junction, from the last
  // solution under pressure-driven demand; empty until one.
  std::vector<double> demandDeficit;

  // ---- options derived when the input is read
  double headlossExponent = 1.852;

  // ---- clocks of a run (s)
  int32_t hydTime = 0;
  int32_t nextReportTime = 0;

  // ---- unit factors
  std::array<double, kQuantityCount> unitFactors = {};

  // ---- state flags
  uint8_t networkOpen = 0;
  uint8_t hydraulicsOpen = 0;
  uint8_t hydraulicsSaved = 0;
  uint8_t qualityOpen = 0;
  uint8_t resultsSaved = 0;
  uint8_t savingResults = 0;
  uint8_t reactionsPresent = 0;
  // Set once the host changes coordinates or vertices, or adds, deletes or
  // renames an element: the writer then writes [COORDINATES] and [VERTICES]
  // from the records instead of copying the input's sections.
  uint8_t coordinatesEdited = 0;

  // ---- report switch of the host
  uint8_t reportEnabled = 1;

  // ---- files and names
  std::FILE* inputFile = nullptr;
  std::FILE* reportFile = nullptr;  // may be stdout
  std::FILE* outputFile = nullptr;
  std::FILE* hydFile = nullptr;
  EngineFiles engineFiles;  // the files layer's routines for the engines
  std::FILE* statsScratchFile = nullptr;
  char inputFileName[kFileNameSize] = {};
  char reportFileName[kFileNameSize] = {};
  char outputFileName[kFileNameSize] = {};
  uint8_t outputFileMode = 2;  // 1 named, 2 scratch
  unsigned scratchCounter = 0;  // names tried for scratch files so far
  long hydFileDataStart = 0;
  TKprogressCallback progressCallback = nullptr;

  // Shared buffer for one composed message line. The reader's and the
  // status log's formats can exceed 80 bytes with a 31-character ID and two
  // long status words, so it is sized to hold any line whole.
  char messageBuffer[4 * kMessageSize] = {};
  char clockText[32] = {};  // hh:mm:ss with hours unbounded

  // ---- the host's solver choices, kept across opens and closes
  int32_t orderingMethod = 0;  // 0 the literal ordering and solver, 1 the large-network path, 2 auto
  int32_t orderingUsed = -1;   // the path (0 or 1) the last hydraulics open took, -1 before any
  int32_t threadCount = 0;     // threads of the large-network path, 0 as the hardware has
  // Confinement of the files an input names (host's choice, kept across
  // opens): when on, each must lie inside confineFolder, or inside the
  // report's folder when that is empty.
  uint8_t confineFiles = 0;
  char confineFolder[kFileNameSize] = {};
  uint8_t textEncoding = 0;    // the host's texts: 0 GBK, 1 UTF-8 (network/encoding.h)

  // ---- engine and pass state
  HydraulicEngine hyd;
  QualityEngine qual;
  long resultsSectionOffset = 0;  // output file: start of the first period
  ReaderState reader;
  // The input errors the last open found, kept past its close for the host.
  std::vector<InputErrorRecord> inputErrors;
  ReportState report;
  int ruleClause = AfterPriority;  // rule parser state across lines
  EditState edit;
};

// The project that the exported functions act on: the calling thread's
// current project, by default the process-wide one.
Project& theProject();
Project& defaultProject();
// Makes `project` the calling thread's current project; null selects the
// process-wide one. The caller keeps the project alive while selected.
void setThreadProject(Project* project);

}  // namespace queltah
