#pragma once
// Enums and small records the whole game shares: modes, vehicle families, variants,
// cosmetic slots, device classes, achievements, pickups and minimap blips. The numeric
// values are stored in save files and content, so they never change.

#include <string>

namespace cy {

/// The game mode a match is played in.
enum class GameMode : int {
    Derby = 0,
    WarMachine = 1,
    BigCar = 2,
    Meteorite = 3,
    Survival = 4,
    None = 5,
    CarConfig = 6,
    Hitman = 7,
};

/// A vehicle family; one vehicle catalogue exists per family.
enum class GameModeType : int {
    Car = 0,
    WarMachine = 1,
    BigCar = 2,
    Meteorite = 3,
    Survival = 4,
};

/// What a vehicle copy is configured as.
enum class VariantType : int {
    Showroom = 0,
    Player = 1,
    Ai = 2,
};

/// Cosmetic slots of a car; the names equal the part slot fields of CarProfile.
enum class TuningPart : int {
    bumperFrontPart = 0,
    bumperRearPart = 1,
    hoodPart = 2,
    spoilerPart = 3,
    roofPart = 4,
    tirePart = 5,
    bodyPart = 6,
};

/// Kind of a family-neutral vehicle attribute.
enum class GenericAttributeType : int {
    Upgrade = 0,  ///< a performance level bought with cash
    Part = 1,     ///< a cosmetic part with its paint
};

/// Device class, chosen once per run from the device's memory.
enum class DeviceQuality : int {
    Low = 0,
    Mid = 1,
    High = 2,
};

/// Achievement counters.
enum class AchievementType : int {
    CrashedCarsDerby = 0,
    CrashedCarsWarMachine = 1,
    CrashedCarsBigCars = 2,
    CrashedCarsMeteorite = 3,
    CrashedCarsSurvival = 4,
    HealthPickupsPickedUp = 5,
    CoinPickupsPickedUp = 6,
    BoostPickupsPickedUp = 7,
    ExplosiveBarrelsExplodedByPlayer = 8,
    OiledPlayer = 9,
};

/// Arena pickups and hazards.
enum class PickupType : int {
    Oil = 0,
    Health = 1,
    ExplosiveBarrel = 2,
    Boost = 3,
    Coin = 4,
    Ammo = 5,
};

/// Minimap marker kinds.
enum class BlipType : int {
    Player = 0,
    Enemy = 1,
    Meteorite = 2,
    MeteoriteTarget = 3,
};

/// Per-mode settings kept by the mode registry and handed to the vehicle lists.
/// Registered as the record "ModeSettings" (GameTypes.cpp).
struct ModeSettings {
    GameMode gameMode = GameMode::Derby;
    bool isEnabled = false;            ///< declared; nothing reads it
    std::string modeName;              ///< declared label; nothing reads it
    std::string modePrefabDir;         ///< template folder: "Player/" + modePrefabDir + "/" + name
    GameModeType playerType = GameModeType::Car;  ///< family the player drives
    GameModeType enemyType = GameModeType::Car;   ///< family the opponents come from
};

/// Name of a value for log lines ("Derby", "Car", ...); "?" for an unknown number.
const char* ToString(GameMode v);
const char* ToString(GameModeType v);
const char* ToString(DeviceQuality v);
const char* ToString(TuningPart v);

}  // namespace cy
