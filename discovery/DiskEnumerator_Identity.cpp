// DiskEnumerator::AddDiskDrive, second half: the drive commands a scan sends to each disk through
// the enumerator's own DiskDevice (IDENTIFY, the vendor-unique firmware-name read, the EEPROM
// read), the identity texts, the vendor firmware text and the customer code, the final title,
// the one-line drive label, the device event log lines and the sorted insertion of the record.
#include "brand/BrandValues.h"
#include "discovery/DiskEnumerator.h"

namespace {

// The route of the scan's drive commands to one disk, from its record, with the scan's bus flags.
RouteTail RouteOf(_HARD_DRIVE& drive, const AnsiString& busLabel, int32_t timeoutSeconds) {
    RouteTail route = RouteTailOf(drive);
    route.timeoutSeconds = timeoutSeconds;
    SetScanBusFlags(route, drive.BusType, busLabel);
    return route;
}

constexpr const char* kNotAvailable = "NA";

}  // namespace

void DiskEnumerator::FinishDiskDrive(_HARD_DRIVE& drive, const AnsiString& busLabel) {
    // 28.
    MessageList replies;
    const AnsiString path(drive.DevicePath);

    // 29. IDENTIFY.
    auto notAvailable = [&] {
        drive.ModelNumber = drive.SerialNumber = drive.ProductName = drive.VendorName = drive.FirmwareRevision =
            drive.ProductIdentifier = kNotAvailable;
    };
    try {
        const uint8_t result = Device->Identify(path, replies, RouteOf(drive, busLabel, 0), &drive.IdentifySummary);
        if (result == ResultRow::ExecutionPass) {
            drive.NonRotating = drive.IdentifySummary.nonRotating;
            drive.ModelNumber = Device->GetModelNumber().str();
            drive.SerialNumber = drive.IdentifySummary.serialNumber.str();
            drive.ProductName = Device->GetProductName().str();
            drive.VendorName = Device->GetVendorName().str();
            drive.FirmwareRevision = Device->GetFirmwareRevision().str();
            drive.ProductIdentifier = drive.IdentifySummary.productIdentifier.str();
        } else {
            notAvailable();
        }
    } catch (...) {
        notAvailable();
    }

    // 30. First decode: is the firmware revision one of the maker's?
    DecodeText = drive.FirmwareRevision;
    DecodeFirmwareRevision(Trim(DecodeText));
    const bool recognised = DecodeCustomerCode != 255;

    // 31. Vendor firmware text. A product identifier of blanks only is no identifier: the drive
    // is then asked for its firmware name as one without.
    const std::string productIdentifier = Trim(AnsiString(drive.ProductIdentifier)).str();
    if (productIdentifier != kNotAvailable && !productIdentifier.empty()) {
        drive.VendorFirmware = productIdentifier;
    } else if (drive.NonRotating == 1 && (recognised || drive.KnownVendor == 1)) {
        VuCommandBlock block{};
        block[0] = brand::kFirmwareNameRequest.code;
        block[1] = brand::kFirmwareNameRequest.subcode;
        const uint8_t result =
            Device->VU(path, replies, RouteOf(drive, busLabel, 10), block, 1, brand::kVuSectorBytes);
        if (result == ResultRow::ExecutionPass) {
            const AnsiString text = Trim(Device->GetBufferText());
            drive.VendorFirmware = text.IsEmpty() ? std::string(kNotAvailable) : text.str();
        } else {
            drive.VendorFirmware = kNotAvailable;
        }
    } else {
        drive.VendorFirmware = kNotAvailable;
    }

    // 32. Final title.
    if (drive.ModelNumber != kNotAvailable) {
        drive.Title = Format("%s : %s - %s [%s]", drive.PortPath, Trim(AnsiString(drive.ModelNumber)),
                             Trim(AnsiString(drive.FirmwareRevision)), drive.BusType).str();
    }

    // 33. The drive line.
    try {
        AnsiString port, device;
        const AnsiString channelService = UpperCase(Trim(AnsiString(drive.ChannelService)));
        const AnsiString channelDescription = UpperCase(Trim(AnsiString(drive.ChannelDescription)));
        if (drive.IdePortsFound == 1) {
            drive.SataPath = busLabel == "SAS" || busLabel == "SATA" ? 1 : 0;
            port = IntToHex(static_cast<unsigned long long>(drive.IdeCommandBase), 4);
            device = drive.IsMaster == 1 ? "A0" : "B0";
        } else if (channelService.Pos("AHCI") > 0 || channelDescription.Pos("AHCI") > 0 || busLabel == "ATA" ||
                   busLabel == "SATA") {
            drive.SataPath = 1;
            port = "AHCI";
            device = "P" + IntToStr(drive.DiskUiNumber);
        } else {
            drive.SataPath = 0;
            port = "----";
            device = "--";
        }
        const std::string& model = drive.ModelNumber == kNotAvailable ? drive.FriendlyName : drive.ModelNumber;
        const std::string& firmware =
            drive.FirmwareRevision == kNotAvailable ? drive.StorageRevision : drive.FirmwareRevision;
        AnsiString bus(drive.BusType);
        PadRight(bus, 4, ' ');
        drive.ListBus = bus.str();
        drive.ListPort = port.str();
        drive.ListDevice = device.str();
        drive.ListLine = Format("%.4s [%.4s/%.2s] %s %s", bus, port, device, Trim(AnsiString(model)),
                                Trim(AnsiString(firmware))).str();
    } catch (...) {
        drive.ListLine = "XXXX  [----/--]  Unknown Unknown";
    }

    // 34. Customer code from the vendor firmware text.
    DecodeText = drive.VendorFirmware == kNotAvailable ? std::string() : drive.VendorFirmware;
    DecodeFirmwareRevision(Trim(DecodeText));
    drive.CustomerCode = DecodeCustomerCode;

    // 35. Identity lines of the event log.
    LogLine("IDF_ModelName :" + drive.ModelNumber);
    LogLine("IDF_SerialNumber :" + drive.SerialNumber);
    LogLine("IDF_PID :" + drive.ProductName);
    LogLine("IDF_VID :" + drive.VendorName);
    LogLine("IDF_FW :" + drive.FirmwareRevision);
    LogLine("VU_FW :" + drive.VendorFirmware);
    LogLine("Device_Path :" + drive.DevicePath);
    LogLine("Monitor_Title :" + drive.Title);

    // 36. Known-firmware filter: with it on, a disk whose vendor firmware text decodes to no
    // customer is dropped.
    if (KnownFirmwareOnly == 1 && drive.CustomerCode == 255) return;

    // 37. EEPROM fields of a drive with a customer.
    if (drive.CustomerCode != 255) {
        try {
            const uint8_t result =
                Device->ReadEEPROM(path, DeviceLock(), replies, RouteOf(drive, busLabel, 0), brand::kEepromIdentityPage, 0);
            if (result == ResultRow::ExecutionPass) {
                _EEPROM_TABLE table;
                if (Device->ParseEEPROM(brand::kPlatformCodeBrambleFirst, Device->GetReadBuffer(), table) ==
                    ResultRow::ExecutionPass) {
                    std::string worldWideName = table.WorldWideNameText.str();
                    if (worldWideName == "0000000000000000") worldWideName.clear();
                    drive.WorldWideName = worldWideName;
                    drive.EepromSerialNumber = table.DriveSerialNumber.str();
                    drive.EepromPcbaNumber = table.PcbaNumber.str();
                }
            }
        } catch (...) {
        }
    }

    // 38. EEPROM lines (also when no EEPROM read was made).
    LogLine("EEPROM_DriveSerialNumber :" + drive.EepromSerialNumber);
    LogLine("EEPROM_PcbaNumber :" + drive.EepromPcbaNumber);
    LogLine("EEPROM_WorldWideNamer :" + drive.WorldWideName);

    // 39. Insertion: before the first record with a greater port path (byte order), else at the end.
    auto at = Drives.end();
    if (SortByPort == 1) {
        for (auto it = Drives.begin(); it != Drives.end(); ++it) {
            if (it->PortPath.compare(drive.PortPath) > 0) {
                at = it;
                break;
            }
        }
    }
    Drives.insert(at, drive);
}
