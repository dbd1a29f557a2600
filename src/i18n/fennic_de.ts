<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>BookingTexts</name>
    <message>
        <source>The provided BOOKING NUMBER is empty.</source>
        <translation>Die BUCHUNGSNUMMER ist leer.</translation>
    </message>
    <message>
        <source>Failed to download settings. Check your ORDER ID, please.</source>
        <translation>Die Einstellungen konnten nicht geladen werden. Bitte prüfe die BUCHUNGSNUMMER.</translation>
    </message>
    <message>
        <source>Failed to fetch. Try to repeat, please.</source>
        <translation>Laden fehlgeschlagen. Bitte versuche es noch einmal.</translation>
    </message>
    <message>
        <source>Connection available, but unable to download settings. Check ORDER ID or contact support.</source>
        <translation>Verbindung da, aber die Einstellungen lassen sich nicht laden. Prüfe die BUCHUNGSNUMMER oder wende dich an den Support.</translation>
    </message>
    <message>
        <source>No internet connection and no cached data for ORDER ID.</source>
        <translation>Kein Internet und keine gespeicherten Daten zu dieser BUCHUNGSNUMMER.</translation>
    </message>
    <message>
        <source>Error accessing cached data from local drive.</source>
        <translation>Die gespeicherten Daten auf dem Laufwerk lassen sich nicht lesen.</translation>
    </message>
    <message>
        <source>The kiosk kept ending and is no longer restarted by itself: %1. Check the camera, the printer and the kiosk&apos;s log, then book the event again.</source>
        <translation>Der Kiosk hat sich wiederholt beendet und wird nicht mehr von selbst neu gestartet: %1. Prüfen Sie die Kamera, den Drucker und das Protokoll des Kiosks und buchen Sie die Veranstaltung dann erneut.</translation>
    </message>
</context>
<context>
    <name>CameraWin</name>
    <message>
        <source>Camera not available</source>
        <translation>Kamera nicht verfügbar</translation>
    </message>
    <message>
        <source>Get ready!</source>
        <translation>Mach dich bereit!</translation>
    </message>
    <message>
        <source>Processing images...</source>
        <translation>Bilder werden bearbeitet...</translation>
    </message>
</context>
<context>
    <name>CameraWinState</name>
    <message>
        <source>Error taking picture: %1</source>
        <extracomment>%1 is what went wrong, in English.</extracomment>
        <translation>Fehler bei der Aufnahme: %1</translation>
    </message>
    <message>
        <source>Camera Error: %1</source>
        <extracomment>%1 is the camera&apos;s own description of the fault, in English.</extracomment>
        <translation>Kamerafehler: %1</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Oooops!:</source>
        <extracomment>The title of the dialog that tells why a booking did not go through.</extracomment>
        <translation>Hoppla!:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>LaunchForm</name>
    <message>
        <source>WELCOME!</source>
        <translation>WILLKOMMEN!</translation>
    </message>
    <message>
        <source>PLEASE, ENTER YOUR BOOKING NUMBER</source>
        <translation>BITTE GIB DEINE BUCHUNGSNUMMER EIN</translation>
    </message>
    <message>
        <source>CLEAR</source>
        <extracomment>The keypad&apos;s key that empties the booking number.</extracomment>
        <translation>LÖSCHEN</translation>
    </message>
    <message>
        <source>SUBMIT</source>
        <translation>SENDEN</translation>
    </message>
</context>
<context>
    <name>NoQrScreen</name>
    <message>
        <source>NO QR FOR THAT PHOTOS</source>
        <extracomment>The photos could not be uploaded, so no QR code leads to them.</extracomment>
        <translation>KEIN QR-CODE FÜR DIESE FOTOS</translation>
    </message>
    <message>
        <source>please, check your internet connection</source>
        <extracomment>Shown in upper case.</extracomment>
        <translation>bitte prüfe die Internetverbindung</translation>
    </message>
</context>
<context>
    <name>PrintAndQrScreen</name>
    <message>
        <source>PRINTING...</source>
        <translation>WIRD GEDRUCKT...</translation>
    </message>
    <message>
        <source>Scan the QR code and 
 download your photos</source>
        <extracomment>Shown in upper case, on two lines.</extracomment>
        <translation>Scanne den QR-Code und 
 lade deine Fotos herunter</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>ZURÜCK ZUM START</translation>
    </message>
</context>
<context>
    <name>PrintOnlyScreen</name>
    <message>
        <source>PRINTING...</source>
        <translation>WIRD GEDRUCKT...</translation>
    </message>
    <message>
        <source>20 seconds to print...</source>
        <translation>Der Druck dauert 20 Sekunden...</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>ZURÜCK ZUM START</translation>
    </message>
</context>
<context>
    <name>PrintOrBackScreen</name>
    <message>
        <source>Processing images...</source>
        <translation>Bilder werden bearbeitet...</translation>
    </message>
    <message>
        <source>Back to Start</source>
        <extracomment>A button label, shown in upper case.</extracomment>
        <translation>Zurück zum Start</translation>
    </message>
    <message>
        <source>Print</source>
        <extracomment>A button label, shown in upper case.</extracomment>
        <translation>Drucken</translation>
    </message>
</context>
<context>
    <name>QrOnlyScreen</name>
    <message>
        <source>TAKE YOUR PHONE AND SCAN THE QR CODE</source>
        <translation>NIMM DEIN HANDY UND SCANNE DEN QR-CODE</translation>
    </message>
    <message>
        <source>DOWNLOAD PHOTO 
 ON YOUR DEVICE AND SHARE IT</source>
        <extracomment>On two lines.</extracomment>
        <translation>LADE DAS FOTO AUF DEIN GERÄT 
 UND TEILE ES</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>ZURÜCK ZUM START</translation>
    </message>
</context>
<context>
    <name>StartScreen</name>
    <message>
        <source>Error: %1</source>
        <extracomment>%1 is why the start picture could not be looked for, in English.</extracomment>
        <translation>Fehler: %1</translation>
    </message>
</context>
<context>
    <name>UpdaterWidget</name>
    <message>
        <source>Update Ready</source>
        <translation>Update bereit</translation>
    </message>
    <message>
        <source>Version %1 is now ready to be installed!</source>
        <extracomment>%1 is the new version, as in 1.2.0.</extracomment>
        <translation>Version %1 ist bereit zur Installation!</translation>
    </message>
    <message>
        <source>You are currently running version %1.</source>
        <extracomment>%1 is the version running now, as in 1.1.0.</extracomment>
        <translation>Du verwendest gerade Version %1.</translation>
    </message>
    <message>
        <source>Update now to get the latest features and fixes.</source>
        <translation>Aktualisiere jetzt für die neuesten Funktionen und Korrekturen.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>Jetzt installieren</translation>
    </message>
</context>
</TS>
