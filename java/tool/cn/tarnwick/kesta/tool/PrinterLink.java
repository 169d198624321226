package cn.tarnwick.kesta.tool;

import java.io.IOException;
import java.net.ConnectException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.StandardSocketOptions;
import java.net.UnknownHostException;
import java.nio.ByteBuffer;
import java.nio.channels.SelectionKey;
import java.nio.channels.Selector;
import java.nio.channels.SocketChannel;

/**
 * Raw TCP to a network printer (the "9100" or JetDirect port): connect, write the stream, close.
 * Both the connection and the writing have a time limit, so that an address where nothing
 * answers, or a printer that stops taking data, ends with an error instead of a hang.
 */
final class PrinterLink {
  /** The printer could not be reached or stopped taking data; the message says which. */
  static final class SendException extends Exception {
    private static final long serialVersionUID = 1L;

    SendException(String message) {
      super(message);
    }
  }

  // A small send buffer: a write that completes has mostly reached the printer, and a printer
  // that stops reading stalls the write soon instead of after megabytes of kernel buffering.
  static final int SEND_BUFFER = 64 * 1024;

  private PrinterLink() {}

  /**
   * Sends {@code data} to {@code host:port}. {@code timeoutMillis} bounds the connection and
   * every stall of the writing (a slow printer that keeps taking data may take longer in all).
   */
  static void send(String host, int port, byte[] data, int timeoutMillis) throws SendException {
    String where = host + ":" + port;
    InetAddress address;
    try {
      address = InetAddress.getByName(host);
    } catch (UnknownHostException e) {
      throw new SendException("cannot send to " + where + ": unknown host '" + host + "'");
    }
    try (SocketChannel channel = SocketChannel.open();
        Selector selector = Selector.open()) {
      channel.setOption(StandardSocketOptions.SO_SNDBUF, SEND_BUFFER);
      channel.setOption(StandardSocketOptions.TCP_NODELAY, true);
      channel.configureBlocking(false);
      String seconds = String.format(java.util.Locale.ROOT, "%.1f", timeoutMillis / 1000.0);
      SelectionKey key;
      try {
        boolean connected = channel.connect(new InetSocketAddress(address, port));
        key = channel.register(selector, SelectionKey.OP_CONNECT);
        long deadline = System.nanoTime() + timeoutMillis * 1_000_000L;
        while (!connected) {
          long left = (deadline - System.nanoTime()) / 1_000_000L;
          if (left <= 0) {
            throw new SendException(
                "cannot send to " + where + ": no answer within " + seconds
                    + " s (is the printer on, and is this its address?)");
          }
          if (selector.select(left) > 0) {
            selector.selectedKeys().clear();
            connected = channel.finishConnect();
          }
        }
      } catch (ConnectException e) {
        throw new SendException(
            "cannot send to " + where + ": connection refused (nothing listens on port " + port
                + "; raw printers usually listen on 9100)");
      }
      key.interestOps(SelectionKey.OP_WRITE);
      ByteBuffer buffer = ByteBuffer.wrap(data);
      long stallStart = System.nanoTime();
      while (buffer.hasRemaining()) {
        if (channel.write(buffer) > 0) {
          stallStart = System.nanoTime();
          continue;
        }
        long left = timeoutMillis - (System.nanoTime() - stallStart) / 1_000_000L;
        if (left <= 0) {
          throw new SendException(
              "printer at " + where + " stopped taking data: " + buffer.position() + " of "
                  + data.length + " bytes sent, nothing more for " + seconds + " s");
        }
        selector.select(left);
        selector.selectedKeys().clear();
      }
      channel.shutdownOutput();
    } catch (IOException e) {
      throw new SendException("cannot send to " + where + ": " + e.getMessage());
    }
  }
}
