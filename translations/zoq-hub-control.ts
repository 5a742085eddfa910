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
    <name>HubDevice</name>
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
    <name>HubWindow</name>
    <message>
        <source>Hub not responding – retrying</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting to the hub…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>ZOQ Hub Control</source>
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
    <name>SendTelnetWidget</name>
    <message>
        <source>Unable to change the device IP address.</source>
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
    <name>main</name>
    <message>
        <source>Enable production mode.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
