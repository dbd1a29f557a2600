<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>BookingTexts</name>
    <message>
        <source>The provided BOOKING NUMBER is empty.</source>
        <translation>Il NUMERO DI PRENOTAZIONE è vuoto.</translation>
    </message>
    <message>
        <source>Failed to download settings. Check your ORDER ID, please.</source>
        <translation>Impossibile scaricare le impostazioni. Controlla il NUMERO DI PRENOTAZIONE.</translation>
    </message>
    <message>
        <source>Failed to fetch. Try to repeat, please.</source>
        <translation>Download non riuscito. Riprova, per favore.</translation>
    </message>
    <message>
        <source>Connection available, but unable to download settings. Check ORDER ID or contact support.</source>
        <translation>Connessione presente, ma le impostazioni non si scaricano. Controlla il NUMERO DI PRENOTAZIONE o contatta l&apos;assistenza.</translation>
    </message>
    <message>
        <source>No internet connection and no cached data for ORDER ID.</source>
        <translation>Nessuna connessione internet e nessun dato salvato per questo NUMERO DI PRENOTAZIONE.</translation>
    </message>
    <message>
        <source>Error accessing cached data from local drive.</source>
        <translation>Impossibile leggere i dati salvati sul disco.</translation>
    </message>
    <message>
        <source>The kiosk kept ending and is no longer restarted by itself: %1. Check the camera, the printer and the kiosk&apos;s log, then book the event again.</source>
        <translation>Il chiosco si è chiuso ripetutamente e non si riavvia più da solo: %1. Controlla la fotocamera, la stampante e il registro del chiosco, poi prenota di nuovo l&apos;evento.</translation>
    </message>
</context>
<context>
    <name>CameraWin</name>
    <message>
        <source>Camera not available</source>
        <translation>Fotocamera non disponibile</translation>
    </message>
    <message>
        <source>Get ready!</source>
        <translation>Preparati!</translation>
    </message>
    <message>
        <source>Processing images...</source>
        <translation>Elaborazione foto...</translation>
    </message>
</context>
<context>
    <name>CameraWinState</name>
    <message>
        <source>Error taking picture: %1</source>
        <extracomment>%1 is what went wrong, in English.</extracomment>
        <translation>Errore durante lo scatto: %1</translation>
    </message>
    <message>
        <source>Camera Error: %1</source>
        <extracomment>%1 is the camera&apos;s own description of the fault, in English.</extracomment>
        <translation>Errore fotocamera: %1</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Oooops!:</source>
        <extracomment>The title of the dialog that tells why a booking did not go through.</extracomment>
        <translation>Ops!:</translation>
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
        <translation>BENVENUTI!</translation>
    </message>
    <message>
        <source>PLEASE, ENTER YOUR BOOKING NUMBER</source>
        <translation>INSERISCI IL NUMERO DI PRENOTAZIONE</translation>
    </message>
    <message>
        <source>CLEAR</source>
        <extracomment>The keypad&apos;s key that empties the booking number.</extracomment>
        <translation>CANCELLA</translation>
    </message>
    <message>
        <source>SUBMIT</source>
        <translation>INVIA</translation>
    </message>
</context>
<context>
    <name>NoQrScreen</name>
    <message>
        <source>NO QR FOR THAT PHOTOS</source>
        <extracomment>The photos could not be uploaded, so no QR code leads to them.</extracomment>
        <translation>NESSUN CODICE QR PER QUESTE FOTO</translation>
    </message>
    <message>
        <source>please, check your internet connection</source>
        <extracomment>Shown in upper case.</extracomment>
        <translation>controlla la connessione a internet</translation>
    </message>
</context>
<context>
    <name>PrintAndQrScreen</name>
    <message>
        <source>PRINTING...</source>
        <translation>STAMPA IN CORSO...</translation>
    </message>
    <message>
        <source>Scan the QR code and 
 download your photos</source>
        <extracomment>Shown in upper case, on two lines.</extracomment>
        <translation>Scansiona il codice QR e 
 scarica le tue foto</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>TORNA ALL&apos;INIZIO</translation>
    </message>
</context>
<context>
    <name>PrintOnlyScreen</name>
    <message>
        <source>PRINTING...</source>
        <translation>STAMPA IN CORSO...</translation>
    </message>
    <message>
        <source>20 seconds to print...</source>
        <translation>La stampa richiede 20 secondi...</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>TORNA ALL&apos;INIZIO</translation>
    </message>
</context>
<context>
    <name>PrintOrBackScreen</name>
    <message>
        <source>Processing images...</source>
        <translation>Elaborazione foto...</translation>
    </message>
    <message>
        <source>Back to Start</source>
        <extracomment>A button label, shown in upper case.</extracomment>
        <translation>Torna all&apos;inizio</translation>
    </message>
    <message>
        <source>Print</source>
        <extracomment>A button label, shown in upper case.</extracomment>
        <translation>Stampa</translation>
    </message>
</context>
<context>
    <name>QrOnlyScreen</name>
    <message>
        <source>TAKE YOUR PHONE AND SCAN THE QR CODE</source>
        <translation>PRENDI IL TELEFONO E SCANSIONA IL CODICE QR</translation>
    </message>
    <message>
        <source>DOWNLOAD PHOTO 
 ON YOUR DEVICE AND SHARE IT</source>
        <extracomment>On two lines.</extracomment>
        <translation>SCARICA LA FOTO 
 SUL TUO DISPOSITIVO E CONDIVIDILA</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>TORNA ALL&apos;INIZIO</translation>
    </message>
</context>
<context>
    <name>StartScreen</name>
    <message>
        <source>Error: %1</source>
        <extracomment>%1 is why the start picture could not be looked for, in English.</extracomment>
        <translation>Errore: %1</translation>
    </message>
</context>
<context>
    <name>UpdaterWidget</name>
    <message>
        <source>Update Ready</source>
        <translation>Aggiornamento pronto</translation>
    </message>
    <message>
        <source>Version %1 is now ready to be installed!</source>
        <extracomment>%1 is the new version, as in 1.2.0.</extracomment>
        <translation>La versione %1 è pronta per l&apos;installazione!</translation>
    </message>
    <message>
        <source>You are currently running version %1.</source>
        <extracomment>%1 is the version running now, as in 1.1.0.</extracomment>
        <translation>Stai usando la versione %1.</translation>
    </message>
    <message>
        <source>Update now to get the latest features and fixes.</source>
        <translation>Aggiorna ora per avere le ultime funzioni e correzioni.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Più tardi</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>Installa ora</translation>
    </message>
</context>
</TS>
