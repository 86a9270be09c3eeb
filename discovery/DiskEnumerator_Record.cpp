// DiskEnumerator: the defaults of a drive record, the I/O port and memory ranges of a devnode's
// allocated configuration, and the legacy IDE channel, ports and master flag of a disk.
#include <cstring>

#include "discovery/DiskEnumerator.h"
#include "discovery/PropertyNumber.h"

void DiskEnumerator::InitHardDrive(_HARD_DRIVE& drive) {
    std::string osName = std::move(drive.OsName);
    std::string osShortName = std::move(drive.OsShortName);
    std::string osProcessor = std::move(drive.OsProcessor);
    drive = _HARD_DRIVE{};
    drive.OsName = std::move(osName);
    drive.OsShortName = std::move(osShortName);
    drive.OsProcessor = std::move(osProcessor);
}

bool DiskEnumerator::ReadIdePortResources(uint32_t devInst, uint32_t configurationKind, _PORT_RANGE_LIST& ranges) {
    ranges = _PORT_RANGE_LIST{};
    LOG_CONF configuration = 0;
    if (CM_Get_First_Log_Conf(&configuration, devInst, configurationKind) != CR_SUCCESS) return false;

    // The descriptors are read through the port/memory header: 32-bit count, 32-bit type, 64-bit
    // base, 64-bit end, 32-bit flags, packed. Only port and memory descriptors carry ranges; the
    // others (interrupts, DMA channels, bus numbers) have another layout and are passed over.
    uint8_t data[68] = {};
    bool found = false;
    RES_DES previous = configuration;
    for (;;) {
        RES_DES current = 0;
        RESOURCEID type = 0;
        if (CM_Get_Next_Res_Des(&current, previous, ResType_All, &type, 0) != CR_SUCCESS) break;
        const bool read = CM_Get_Res_Des_Data(current, data, sizeof data, 0) == CR_SUCCESS;
        if (previous != configuration) CM_Free_Res_Des_Handle(previous);
        previous = current;
        if (!read) break;
        if (type != ResType_IO && type != ResType_Mem) continue;

        IO_DES header;
        std::memcpy(&header, data, sizeof header);
        const uint64_t base = header.IOD_Alloc_Base, end = header.IOD_Alloc_End;
        if (base == 0 || end == 0) continue;
        const uint64_t length = end - base + 1;
        if ((header.IOD_DesFlags & 0x2) == 0) {
            if (length == 8) {
                if (ranges.count < 8) {
                    ranges.commandRanges[ranges.count] = {base, end};
                    ++ranges.count;
                }
                found = true;
            } else if (length <= 4) {
                if (ranges.count >= 1 && ranges.count <= 8) ranges.controlRanges[ranges.count - 1] = {base, end};
            }
        } else if (length % 1024 == 0) {
            ranges.memoryRange = {base, end};
        }
    }
    // The last descriptor's handle is released too, not only each previous one.
    if (previous != configuration) CM_Free_Res_Des_Handle(previous);
    CM_Free_Log_Conf_Handle(configuration);
    return found;
}

namespace {

// The ports of command range `index` and its control range; the master flag from the disk's UI
// number when that was read (when `setMaster`).
void AssignPorts(_HARD_DRIVE& drive, const _PORT_RANGE_LIST& ranges, uint32_t index, bool setMaster) {
    drive.IdePortsFound = 1;
    drive.IdeCommandBase = ranges.commandRanges[index].base;
    const _PORT_RANGE& control = ranges.controlRanges[index];
    drive.IdeControlBase = control.base;
    // A command block without a control block has no control ports (not one port at 0).
    drive.IdeControlPortCount = control.base == 0 ? 0 : static_cast<uint8_t>(control.end - control.base + 1);
    if (setMaster && drive.DiskUiNumberValid == 1) drive.IsMaster = drive.DiskUiNumber == 0 ? 1 : 0;
}

void AssignMemory(_HARD_DRIVE& drive, const _PORT_RANGE_LIST& ranges) {
    if (ranges.memoryRange.base == 0) return;
    drive.BusMasterFound = 1;
    drive.BusMasterBase = ranges.memoryRange.base;
    drive.BusMasterLength = ranges.memoryRange.end - ranges.memoryRange.base + 1;
}

const std::string& Property(const _DEVICE_NODE& node, int position) { return node.Properties.at(position).Value; }

}  // namespace

void DiskEnumerator::FillIdeChannelInfo(_HARD_DRIVE& drive, const _DEVICE_NODE& controller) {
    drive.IdeChannelValid = 0;

    // The channel's UI number: the controller's own, else the nearest ancestor's.
    int32_t number = 0;
    if (discovery::PropertyNumber(controller.Properties.at(NodeProperty::UiNumber), number)) {
        drive.IdeChannelValid = 1;
        drive.IdeChannelNumber = static_cast<uint8_t>(number & 0xFF);
        drive.ChannelService = Property(controller, NodeProperty::Service);
        drive.ChannelDescription = Property(controller, NodeProperty::Description);
    } else {
        for (const _DEVICE_NODE* ancestor = controller.Parent; ancestor != nullptr; ancestor = ancestor->Parent) {
            if (discovery::PropertyNumber(ancestor->Properties.at(NodeProperty::UiNumber), number)) {
                drive.IdeChannelValid = 1;
                drive.IdeChannelNumber = static_cast<uint8_t>(number & 0xFF);
                drive.ChannelService = Property(*ancestor, NodeProperty::Service);
                drive.ChannelDescription = Property(controller, NodeProperty::Description);
                break;
            }
        }
    }

    if (drive.DiskEnumeratorName == "SCSI") drive.IdeChannel = drive.ScsiAddress.PathId;
    drive.IdeCommandBase = 0;

    _PORT_RANGE_LIST ranges;
    if (ReadIdePortResources(controller.DevInst, ALLOC_LOG_CONF, ranges)) {
        drive.ChannelService = Property(controller, NodeProperty::Service);
        drive.ChannelDescription = Property(controller, NodeProperty::Description);
        AssignMemory(drive, ranges);
        if (ranges.count == 1) {
            AssignPorts(drive, ranges, 0, true);
        } else if (drive.IdeChannel < ranges.count) {
            AssignPorts(drive, ranges, drive.IdeChannel, true);
        }
    }

    if (drive.IdeCommandBase == 0) {
        if (ReadIdePortResources(controller.ParentDevInst, ALLOC_LOG_CONF, ranges)) {
            drive.ChannelService = controller.Parent != nullptr ? Property(*controller.Parent, NodeProperty::Service) : "";
            drive.ChannelDescription = Property(controller, NodeProperty::Description);
            AssignMemory(drive, ranges);
            if (ranges.count == 1) {
                // One command block for the parent's two channels: the disk's own UI number
                // tells master from slave, as on every other path.
                const bool twoChannels = controller.Parent != nullptr && controller.Parent->Children.size() == 2;
                AssignPorts(drive, ranges, 0, twoChannels);
            } else if (drive.IdeChannel < ranges.count) {
                AssignPorts(drive, ranges, drive.IdeChannel, true);
            }
        } else if (drive.IdeChannelValid == 1 && drive.IdeChannelNumber == 0 &&
                   drive.ControllerInstanceId.find("PCIIDE\\IDECHANNEL") != std::string::npos) {
            // A legacy channel without port resources: the ports of its index.
            drive.ChannelService = "atapi";
            drive.ChannelDescription = Property(controller, NodeProperty::Description);
            if (drive.IdeChannel == 0) {
                drive.IdePortsFound = 1;
                drive.IdeCommandBase = 0x1F0;
                drive.IdeControlBase = 0x3F6;
                drive.IdeControlPortCount = 1;
                drive.IsMaster = 1;
            } else if (drive.IdeChannel == 1) {
                drive.IdePortsFound = 1;
                drive.IdeCommandBase = 0x170;
                drive.IdeControlBase = 0x376;
                drive.IdeControlPortCount = 1;
                drive.IsMaster = 0;
            }
        }
    }

    if (drive.IdeCommandBase > 0 && drive.IdeCommandBase <= 0x1F0) {
        drive.IdeChannelValid = 1;
        drive.IdeChannelNumber = 0;
    }
}
