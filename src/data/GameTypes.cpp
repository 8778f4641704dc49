/*
 * Gives the shared game enums their text names and describes ModeSettings to the reflection
 * registry. The registration sits in the initialiser of a constant, so it runs with the program's
 * static initialisation and no other code has to call it. The ToString functions stand apart: they
 * are plain switches that keep no state and do not consult the registry. Their texts repeat the
 * registered ones, so renaming or adding an enumerator there means changing both places.
 */
#include "data/GameTypes.h"

#include "platform/core/Reflect.h"

namespace cy {

namespace {
// The lambda is called on the spot, and its result exists only to give the constant something to
// be initialised with; nothing reads `registered`.
const bool registered = [] {
    // Each pair names its enumerator outright, so the order of a list has no bearing on which
    // number a text stands for.
    RegisterEnum<GameMode>({{"Derby", GameMode::Derby},
                            {"WarMachine", GameMode::WarMachine},
                            {"BigCar", GameMode::BigCar},
                            {"Meteorite", GameMode::Meteorite},
                            {"Survival", GameMode::Survival},
                            {"None", GameMode::None},
                            {"CarConfig", GameMode::CarConfig},
                            {"Hitman", GameMode::Hitman}});
    // Numbers 1 to 4 carry the same text here as in GameMode, but 0 is "Car" here and "Derby"
    // there, so a number needs its enum type before it can be turned into text.
    RegisterEnum<GameModeType>({{"Car", GameModeType::Car},
                                {"WarMachine", GameModeType::WarMachine},
                                {"BigCar", GameModeType::BigCar},
                                {"Meteorite", GameModeType::Meteorite},
                                {"Survival", GameModeType::Survival}});
    // VariantType has no ToString overload, so this table is its only source of text here. The
    // same holds for the attribute, achievement, pickup and blip types below.
    RegisterEnum<VariantType>(
        {{"Showroom", VariantType::Showroom}, {"Player", VariantType::Player}, {"Ai", VariantType::Ai}});
    RegisterEnum<TuningPart>({{"bumperFrontPart", TuningPart::bumperFrontPart},
                              {"bumperRearPart", TuningPart::bumperRearPart},
                              {"hoodPart", TuningPart::hoodPart},
                              {"spoilerPart", TuningPart::spoilerPart},
                              {"roofPart", TuningPart::roofPart},
                              {"tirePart", TuningPart::tirePart},
                              {"bodyPart", TuningPart::bodyPart}});
    RegisterEnum<GenericAttributeType>(
        {{"Upgrade", GenericAttributeType::Upgrade}, {"Part", GenericAttributeType::Part}});
    RegisterEnum<DeviceQuality>(
        {{"Low", DeviceQuality::Low}, {"Mid", DeviceQuality::Mid}, {"High", DeviceQuality::High}});
    // These texts cannot be built from a mode's name: "CrashedCars" plus
    // ToString(GameMode::BigCar) gives "CrashedCarsBigCar", while the registered text ends in
    // "BigCars".
    RegisterEnum<AchievementType>({{"CrashedCarsDerby", AchievementType::CrashedCarsDerby},
                                   {"CrashedCarsWarMachine", AchievementType::CrashedCarsWarMachine},
                                   {"CrashedCarsBigCars", AchievementType::CrashedCarsBigCars},
                                   {"CrashedCarsMeteorite", AchievementType::CrashedCarsMeteorite},
                                   {"CrashedCarsSurvival", AchievementType::CrashedCarsSurvival},
                                   {"HealthPickupsPickedUp", AchievementType::HealthPickupsPickedUp},
                                   {"CoinPickupsPickedUp", AchievementType::CoinPickupsPickedUp},
                                   {"BoostPickupsPickedUp", AchievementType::BoostPickupsPickedUp},
                                   {"ExplosiveBarrelsExplodedByPlayer",
                                    AchievementType::ExplosiveBarrelsExplodedByPlayer},
                                   {"OiledPlayer", AchievementType::OiledPlayer}});
    RegisterEnum<PickupType>({{"Oil", PickupType::Oil},
                              {"Health", PickupType::Health},
                              {"ExplosiveBarrel", PickupType::ExplosiveBarrel},
                              {"Boost", PickupType::Boost},
                              {"Coin", PickupType::Coin},
                              {"Ammo", PickupType::Ammo}});
    RegisterEnum<BlipType>({{"Player", BlipType::Player},
                            {"Enemy", BlipType::Enemy},
                            {"Meteorite", BlipType::Meteorite},
                            {"MeteoriteTarget", BlipType::MeteoriteTarget}});
    // Covers all six members of ModeSettings. A member added to the struct stays unknown to the
    // registry until it gets a Field line here.
    RecordType<ModeSettings>("ModeSettings")
        .Field("gameMode", &ModeSettings::gameMode)
        .Field("isEnabled", &ModeSettings::isEnabled)
        .Field("modeName", &ModeSettings::modeName)
        .Field("modePrefabDir", &ModeSettings::modePrefabDir)
        .Field("playerType", &ModeSettings::playerType)
        .Field("enemyType", &ModeSettings::enemyType);
    return true;
}();
}  // namespace

// The switch has no default label, which lets the compiler warn when an enumerator lacks a case.
// The results are string literals, so callers may keep the pointer and must not free it.
const char* ToString(GameMode v) {
    switch (v) {
        case GameMode::Derby: return "Derby";
        case GameMode::WarMachine: return "WarMachine";
        case GameMode::BigCar: return "BigCar";
        case GameMode::Meteorite: return "Meteorite";
        case GameMode::Survival: return "Survival";
        case GameMode::None: return "None";
        case GameMode::CarConfig: return "CarConfig";
        case GameMode::Hitman: return "Hitman";
    }
    // Reached when the number matches no enumerator, for example 8 cast to GameMode, since the
    // last one is Hitman = 7.
    return "?";
}

// Covers 0 to 4 only: 5 is "None" as a GameMode but gives "?" as a GameModeType.
const char* ToString(GameModeType v) {
    switch (v) {
        case GameModeType::Car: return "Car";
        case GameModeType::WarMachine: return "WarMachine";
        case GameModeType::BigCar: return "BigCar";
        case GameModeType::Meteorite: return "Meteorite";
        case GameModeType::Survival: return "Survival";
    }
    return "?";
}

const char* ToString(DeviceQuality v) {
    switch (v) {
        case DeviceQuality::Low: return "Low";
        case DeviceQuality::Mid: return "Mid";
        case DeviceQuality::High: return "High";
    }
    return "?";
}

// The texts keep the lower-case first letter of the enumerators, unlike those of the other three
// overloads.
const char* ToString(TuningPart v) {
    switch (v) {
        case TuningPart::bumperFrontPart: return "bumperFrontPart";
        case TuningPart::bumperRearPart: return "bumperRearPart";
        case TuningPart::hoodPart: return "hoodPart";
        case TuningPart::spoilerPart: return "spoilerPart";
        case TuningPart::roofPart: return "roofPart";
        case TuningPart::tirePart: return "tirePart";
        case TuningPart::bodyPart: return "bodyPart";
    }
    return "?";
}

}  // namespace cy
