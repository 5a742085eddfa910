<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>AddressCheck</name>
    <message>
        <source>The network mask %1 is not valid: its one bits must come first, without gaps (for example 255.255.255.0).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is the network address of its subnet (mask %2) and cannot be given to a hub.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is the broadcast address of its subnet (mask %2) and cannot be given to a hub.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another hub in the list already has the address %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No network adapter of this computer is on the subnet of %1 with mask %2: the program will not reach the hub after the change.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change the address anyway?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BackupCommands</name>
    <message>
        <source>cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved the setup of %1 to %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a hub setup: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds the setup of a %2 (kind %3), but %4 is kind %5 (--force writes it anyway)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>slot %1 holds %2 here but %3 in %4 (--force writes it anyway)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Written before the failure: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>timing records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub no longer answers to confirm its name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name (&quot;%1&quot;)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>after the restore the hub differs from %2 in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restored %1 to %2 and read it back: %3 match.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hub held this setup already: nothing changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changed:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BaseCfgDialog</name>
    <message>
        <source>Base</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Sync In  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync source (timing mode)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal
Clock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External
1 PPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IRIG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IEEE-1588
Slave</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync source (external sync mode)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main
Sync In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot A
Sync Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot B
Sync Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot C
Sync Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync
mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edge High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edge Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pulse High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pulse Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exposure
[µs]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase
[µs]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main PTP
Time Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Sync Out  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main Sync-Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fixed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configurable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency [Hz]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exposure [µs]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase [µs]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port Sync-Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ON
While Trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ON
From Trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Trigger  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Motion Trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup Trigger (Impact Sensor)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shock Threshold
Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shock Maximum
Duration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Misc  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Boot option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read from
Flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clone mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Status  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lumo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VIRA</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1 (%2)
%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gate Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BaseStatus</name>
    <message>
        <source>Base</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secondary</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Master</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BatteryCfgDialog</name>
    <message>
        <source>Battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Mode  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>14 V
Backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>14V and 48V
Backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Status </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top Battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1 (Battery Rev %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Module Temperature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cells Temperature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Charging Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manufacturing Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Average Current</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Module Voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remaining Capacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full Capacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Charger Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery Voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full Charge Capacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 mAh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CfgDialog</name>
    <message>
        <source>General Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Broadcast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Units</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostic Trace</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChangeJournal</name>
    <message>
        <source>%1 by %2@%3 (%4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write, %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>changed elsewhere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no field changed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CliApp</name>
    <message>
        <source>One of the commands above, then its arguments.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Talk through this network adapter only (name or address).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>adapter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>discover: ask the hub at this address alone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hub&apos;s kind (rack, mini, twelve-port or its number), for a hub that does not answer discovery.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set-timing: the channel 0 to 3 (default 0).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>n</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set-timing: the period.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set-timing: the exposure (pulse width).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>set-timing: the phase (delay).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>firmware, reboot: the image area 0 to 3 (CFM0, CFM1, UFM0, UFM1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>restore: write a setup of another hub kind or module layout; set-timing: write the timing of an empty or externally synced slot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append every datagram sent and received to this file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (see zoq-hub --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no command given (see zoq-hub --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot; (see zoq-hub --help)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>usage: zoq-hub %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--%1 does not apply to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no adapter %1; adapters: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--kind is rack, mini, twelve-port or a number 0 to 255</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--channel is 0 to 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--%1 %2 is not a time such as 10ms, 250us or 4000ns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--image is 0 to 3 or CFM0, CFM1, UFM0, UFM1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot write the trace file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>list the hubs that answer (--adapter, --to ADDRESS)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lists the hubs that answer a discovery broadcast from every adapter, or from the one --adapter names: position, name, serial number, kind, firmware version, address, mask and the adapter that heard each hub. --to asks the hub at one address alone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>modules, lamps, errors and batteries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reads the hub&apos;s status: the base and the four slots with their modules, revisions, error codes, temperatures, supply currents and batteries, and the lamps of the hub&apos;s view as colour words.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the configuration, decoded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reads the configuration block and shows the settings the program&apos;s dialogs edit, and per slot the settings of its module.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>timing records (0 base, 1 to 4 slots A to D)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reads timing record INDEX (0 the base, 1 to 4 the slots A to D), or all five: per channel the period with its frequency, the exposure and the phase with their angles, and the levels and presets of light controllers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>change --period/--exposure/--phase of one --channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes the period, exposure and/or phase of one channel of timing record INDEX within the limits of the program&apos;s timing dialogs. Every byte not changed goes back as the hub held it, and the changed records are read back.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>give the hub a new name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gives the hub a new name of 1 to 63 Latin-1 characters, then asks the hub for its name again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>upload a firmware image (twelve-port hubs)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploads a firmware image file into image area N of a twelve-port hub, block by block. The first block the hub does not acknowledge ends the upload; blocks are not sent twice.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>reboot from CFM0 or CFM1 (twelve-port hubs)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restarts a twelve-port hub from configuration image CFM0 or CFM1. The request is sent once; a hub that restarts before it answers counts as done.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>save name, configuration and timing as JSON (- for stdout)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saves the hub&apos;s name, configuration block and five timing records as a JSON setup file (- writes it to standard output).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>write a saved setup back and read it back to confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes a saved setup to the hub (name, configuration, timing records), then reads every block back and compares it with the file. A setup of another hub kind or module layout is refused unless --force.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finds, reads and configures ZOQ camera synchronisation hubs from the command line.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HUB is an address (192.168.1.20), a serial number (H1-1234-5678) or a hub name.
Times take a unit: 10ms, 250us, 4000ns (a plain number is in ns).
zoq-hub help COMMAND (or zoq-hub COMMAND --help) tells more about one command.

Exit status: 0 success, 1 bad argument, 2 hub not found, 3 no answer, 4 refused,
5 file not readable or writable, 6 the hub holds something else than was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: zoq-hub %1 [options]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HUB is an address (192.168.1.20), a serial number (H1-1234-5678) or a hub name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options of every command:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How long each try waits for a hub&apos;s reply, in milliseconds (default: each request&apos;s own, 1000 to 3000).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How often a read or a whole-block write is sent again when the hub stays silent (default %1); firmware blocks and reboots are sent once.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the datagrams sent and received and what the tool decides (requests asked again, datagrams dropped) on standard error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>usage: zoq-hub help [COMMAND]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--timeout is 1 to 600000 milliseconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--retries is 0 to 100</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a line whenever a hub&apos;s status changes, until interrupted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reads the status of each hub at the views&apos; refresh rate and prints a line (a JSON line with --json) whenever its decoded status changes or it stops or starts answering, until interrupted. Never writes to a hub.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>serve every hub found to Prometheus (--listen, --adapter)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exporter: serve /metrics on this address and port (default 127.0.0.1:9877).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>address:port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serves /metrics in the Prometheus text format on --listen (127.0.0.1:9877 unless told otherwise), and /probe?target=ADDRESS for one hub. Finds the hubs at start and every 60 s (unless --no-discovery), asks the addresses of --hubs-file one by one, and reads each hub&apos;s status in the background, asking again as --retries and --timeout say, so a scrape answers at once from the latest reads. A hub once found stays until it has answered nothing for 24 hours. --web.config.file turns on TLS and basic authentication. Never writes to a hub.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print the result as JSON (discover, status, config, timing, set-timing, rename, restore, watch).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exporter: also watch the hubs at the addresses in this file, one a line (read again when it changes).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exporter: TLS and basic authentication from this file (the web configuration of Prometheus exporters).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exporter: connections served at once (default %1); more wait.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exporter: send no discovery broadcast; watch only the listed and probed hubs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--max-connections is 1 to 10000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>what changed on the hub, from this PC&apos;s change journal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prints the hub&apos;s change journal on this PC, oldest first: every write the program or zoq-hub made (when, host and user, each field before and after, and whether the hub kept it) and every change seen made elsewhere. --since TIME starts at a date, a date and time, or a span back from now (90m, 2h, 3d). A serial number names the hub without asking it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>log: start at this date, date and time, or span back from now.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CliContext</name>
    <message>
        <source>no answer from the hub at %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub at %1 refused %2 (status %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub at %1 answered %2 with a reply that does not fit (%3 bytes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 answered %2 on try %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no answer from %1 to %2 (try %3 of %4%5); asking again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no answer from %1 to %2 in %3 tries%4; giving up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>datagrams dropped so far: %1 (%2 late, %3 not awaited, %4 malformed, %5 queued before a request)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandHub</name>
    <message>
        <source>the status request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the configuration request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the request for timing record %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the timing records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the new name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 written as %2, but the hub holds %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub does not hold the configuration written (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub did not take the configuration (sent %1 times): %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub does not hold the timing written (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub did not take the timing (sent %1 times): %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the change journal could not be written</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfigFields</name>
    <message>
        <source>on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal Clock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IRIG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IEEE-1588 Slave</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External 1 PPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External sync, Edge High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External sync, Edge Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External sync, Pulse High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External sync, Pulse Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main Sync In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot A Sync Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot B Sync Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot C Sync Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continuous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dimming</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync Max</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On From Level change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ON when Level is low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ON From Trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ON While Trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>14 V Backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>14V and 48V Backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timing mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>External sync input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main sync-out mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configurable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fixed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PTP time source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shock trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shock threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shock maximum duration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Boot option</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read from Flash</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clone mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Motion trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gate mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gate time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use base timing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gate bit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditCommands</name>
    <message>
        <source>%1 or %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>INDEX must be 0 (the base) to 4 (slot D), not %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>give at least one of --period, --exposure and --phase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the base uses channel 0 (main sync out) and 1 (external sync) only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the external sync input (base channel 1) has no period of its own</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2 ns: a hub keeps times in steps of 100 ns; use %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--period must be %1 to %2 ns (250 kHz to 2 Hz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is empty (--force writes its record anyway)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the base follows an external sync (%1), so the modules&apos; timing is not used (--force writes it anyway)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>channel %1 of %2 has no period yet: give --period too</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--exposure must be at most %1 ns here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--phase must be at most %1 ns here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exposure lowered from %1 to %2 ns to fit the period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>phase lowered from %1 to %2 ns to fit the period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 follows %2 (clone mode or a shared camera hub) and was written too.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub at %1 took the name but no longer answers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub at %1 reports the name &quot;%2&quot; instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hub at %1 is now named &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Exporter</name>
    <message>
        <source>zoq-hub exporter: %1 lists more than %2 hubs; the rest are left out</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExporterCommand</name>
    <message>
        <source>--listen takes ADDRESS:PORT, e.g. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the network could not be opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--web.config.file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TLS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>basic authentication</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zoq-hub exporter: serving /metrics and /probe on %1%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FieldChanges</name>
    <message>
        <source>Slot %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 → %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration byte %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 index</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>period</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exposure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>phase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 channel %2 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (byte %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 channel %2 level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 preset %2 channel %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 byte %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FirmwareCommands</name>
    <message>
        <source>firmware is for twelve-port hubs; %1 is a %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>say which image area to write with --image (0 CFM0, 1 CFM1, 2 UFM0, 3 UFM1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>blocks to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the start of an upload of %1 blocks to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error sending packet #%1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the hub acknowledged block %1 instead of block %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>firmware block %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The firmware has been successfully uploaded.
%1 bytes in %2 blocks to image %3 (%4) of %5.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>say which image to boot from with --image (0 CFM0, 1 CFM1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a hub boots from CFM0 or CFM1 only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the reboot from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reboot command sent: %1 restarts from %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>only twelve-port hubs reboot from a firmware image; %1 is a %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FirmwareImage</name>
    <message>
        <source>cannot read the firmware file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the firmware file %1 is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the firmware file %1 is larger than %2 blocks of %3 bytes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FtpLoginDialog</name>
    <message>
        <source>FTP login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log in to the FTP server of the hub at %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FwRebootDlg</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reboot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reboot firmware from CFM%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FwUpdDlg</name>
    <message>
        <source>12Port Crash Hub Firmware update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware file:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select File...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Firmware</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reboot...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abort</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload firmware to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware files (*.rpd);;All files (*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open the firmware file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The firmware file is too large: at most %1 blocks of %2 bytes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading firmware. please wait!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The firmware file is empty: nothing was sent.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The firmware has been successfully uploaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hub refused the upload.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error sending packet #%1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The process has been aborted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reboot command sent. Please restart the software.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to send reboot command.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HubCfgDialog</name>
    <message>
        <source>Camera Hub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Timing </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The External Sync Source is Enabled
Timing Configuration is Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency [Hz]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>–</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exposure [µs]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase [µs]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Status </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1 (%2 Rev %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aux/Light %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HubLink</name>
    <message>
        <source>UDP port %1 is in use by a program that is not ours; hubs may answer it instead of this one. Close that program.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HubListFile</name>
    <message>
        <source>line %1: &quot;%2&quot; is not the address of one hub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zoq-hub exporter: %1; the hubs listed before stay</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HubSetup</name>
    <message>
        <source>a hub name has 1 to %1 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a hub name must start with a printable ASCII character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a hub stores Latin-1 letters only, not &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mini hub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>twelve-port hub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rack hub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a JSON object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must be &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must be %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must be a number from 0 to 255</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must list %1 slots</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must be null or a text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must be %1 lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must be %1 bytes as two hexadecimal digits each</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must hold %1 records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must hold %1 channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must hold %1 numbers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must hold %1 presets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must be a whole number of nanoseconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a multiple of 100</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>does not match configuration.bytes (the bytes are written to the hub: edit them, or remove the fields)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HubTarget</name>
    <message>
        <source>%1 is not the address of one hub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no hub answered at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no hub with the serial number %1 answered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no hub named &quot;%1&quot; answered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hubs answer to &quot;%2&quot;; name one by its address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 says it is a %2 (kind %3), not kind %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the %1 at %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2, %3, %4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the discovery request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no answer from %1 to its own discovery request; listening for its answer to a broadcast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the discovery broadcast</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HubWindow</name>
    <message>
        <source>Hub not responding – retrying</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting to the hub…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hub refused the last change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hub does not send its configuration – retrying</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hub does not send its timing records – retrying</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hub did not take the last change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changed on the hub from elsewhere</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LEDCfgDialog</name>
    <message>
        <source>LED Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Mode  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continuous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dimming</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync Max</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel 1
OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel 2
OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel 3
OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel 4
OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency [Hz]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>–</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exposure [µs]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase [µs]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level 1: 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level 2: 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level 3: 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level 4: 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Gate  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gate Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ON when
Level is low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On From
Level change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gate Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Status </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1 (LED Controller Rev %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2
OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2
N/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indiv Ready Reg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light Controller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level %1: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The light channels emit light continuously at full power.
The channels are not pulsed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The External Sync Source is Enabled
Dimming Configuration is Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The light channels follow the base sync in.
The sync in mode should be set to edge low/high or pulse low/high.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The External Sync Source is Enabled
Timing Configuration is Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The gate connector enables and disables the light output.
- &apos;ON when Level is low&apos;: the lights are on when the level on the connector is low.
- &apos;ON From Level change&apos;: when the signal on the connector goes from high to low
the lights go on for a number of seconds equal to the &apos;Gate Time&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current levels saved to preset #%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LinkShare</name>
    <message>
        <source>Another program of ours holds UDP port %1 but does not answer; hubs may answer it instead of this one. Close it, or end it if it hangs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UDP port %1 is held by a program of another user (user id %2) that does not share the hubs with this user; hubs may answer it instead of this one. Close it, or add both users to the group &quot;%3&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UDP port %1 is held by another version of this program, which cannot share it with this one; close it and start this one again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogCommand</name>
    <message>
        <source>--since takes a date, a date and time (2026-12-18T09:30) or a span back from now (90m, 2h, 3d)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No change of %1 is in this PC&apos;s journal (%2).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>ZOQ Hub Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A hub&apos;s IP address is being changed; the devices can be enumerated again when the change has ended.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At least %1 more hubs answered; choose an adapter under General options to narrow the search.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 more hub answered; choose an adapter under General options to narrow the search.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 more hubs answered; choose an adapter under General options to narrow the search.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes to %1 have not reached the hub yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait for them, or close without sending them?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close Anyway</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModuleStatus</name>
    <message>
        <source>Error 0x%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No modules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Charger Halted! Battery temperature out of charging range.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery out of sync. Please follow steps below:
 1. Disconnect Power Supply.
 2. Disconnect battery.
 3. Reconnect battery.
 4. Turn Hub On and fully drain.
 5. Disconnect battery and wait 30 min.
 6. Reconnect battery and fully charge.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery is getting low. Please, connect power supply.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery is very low and cameras have been shut down. Please, wait for unit to cool down and restart Hub.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hub is in cool-down mode and will turn itself off when battery’s temperature is below charging limit.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModuleTypeName</name>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lumo Camera Hub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vira Camera Hub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light Controller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mini Server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera Controller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aux/Light Controller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top Battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Battery</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QBtnToolbar</name>
    <message>
        <source>General options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enumerate Devices</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReadCommands</name>
    <message>
        <source>--to needs the address of one hub, not %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>#</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adapter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(routed)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no hub answered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no hub answered at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bytes %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1 (%2): %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>INDEX must be 0 (the base) to 4 (slot D), not %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 answered broadcast %2 of %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendTelnetWidget</name>
    <message>
        <source>Unable to change the device IP address.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusReport</name>
    <message>
        <source>N/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 °C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1.%2 V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1%2 mA</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Base      rev %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  %1  status lamp %2, second lamp %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  error register %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>          board %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, main %1, aux %2, 14 V backup %3, 14 V DC %4, 48 V DC %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, power %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, impacts %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1    %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> rev %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  gauge %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  status lamp %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, second lamp %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, ports %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>          pack %1: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>charge %1 %, %2, %3, %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 of %2 mAh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, disabled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusSample</name>
    <message>
        <source>Top battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery pack %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusTable</name>
    <message>
        <source>Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revision</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Global Ready Reg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Individual Ready Reg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot Temperature 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot Temperature 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main supply Current</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aux supply Current</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error Register</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Config Registers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N/A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>charge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discharge</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TimingEditor</name>
    <message>
        <source>Time [ms]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phase</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TimingReport</name>
    <message>
        <source>base</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>slot %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record %1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (empty)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  channel %1: no period, exposure %2 ns, phase %3 ns</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  channel %1: period %2 ns (%3 Hz), exposure %4 ns (%5°), phase %6 ns (%7°)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  levels %1; presets %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TouchPad</name>
    <message>
        <source>Touch Pad</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>±</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>9</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrendWindow</name>
    <message>
        <source>%1 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 – trends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last 10 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last 6 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last 24 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export CSV...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery charge (%)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Base voltages (V)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Base temperatures (°C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Module errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 – steady</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 – full in %2 (+%3 %/h)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 – empty in %2 (%3 %/h)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No battery reported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export the hub&apos;s history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The history could not be written to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 – still estimating</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TwPortWindow</name>
    <message>
        <source>Battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware upgrade...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXLabel</name>
    <message>
        <source>Edit device name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SN mask:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The IP address has been changed. In order to apply the new settings, please power cycle the hub.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to change the device IP address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The IP address is going to be changed and the devices list will be updated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ZOQ Hub Control</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VXWindow</name>
    <message>
        <source>N/A</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WatchCommand</name>
    <message>
        <source>%1 (%2, %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not answering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>answering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2% %3 V %4 A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> %1 °C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2 V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2 °C</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebConfig</name>
    <message>
        <source>line %1: a quoted value that does not end</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: a quoted value that does not end or holds an escape this file does not take</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: indented with a tab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: a list where none is taken</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: expected &quot;key: value&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: the indentation does not match the lines above</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; given twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: write the value of &quot;%2&quot; plainly or in quotes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a setting of this exporter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; holds settings, one a line below it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>http_server_config: &quot;%1&quot; is not supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>basic_auth_users: the password of &quot;%1&quot; must be a bcrypt hash ($2b$...)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tls_server_config: &quot;%1&quot; is not supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tls_server_config: &quot;%1&quot; takes one value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tls_server_config needs both cert_file and key_file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TLS is not available: Qt finds no OpenSSL library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no certificate in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no private key Qt can read in %1 (PEM, not encrypted)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tls_server_config: min_version is TLS12 or TLS13, not &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RequireAndVerifyClientCert needs the certificates of client_ca_file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tls_server_config: client_auth_type is NoClientCert or RequireAndVerifyClientCert, not &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>client certificates need cert_file and key_file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Enable production mode.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finds the camera synchronisation hubs on the network, shows their modules live and configures them.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
